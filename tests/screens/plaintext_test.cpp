#include "connection/morvanecontroller.h"
#include "platform/vpn/vpnstatus.h"
#include "screens/contentviewmodel.h"
#include "screens/login/loginview.h"
#include "screens/main/accountmenu.h"
#include "screens/main/vpnmainview.h"
#include "service/logincontroller.h"
#include "service/preferences.h"

#include "clientloopbackservice.h"
#include "screentesting.h"
#include "showntext.h"
#include "vpnenvironment.h"

#include <QAccessible>
#include <QApplication>
#include <QHelpEvent>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeySequence>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace morvane;
using morvane::test::ScriptedReply;
using morvane::test::shownText;

namespace {

// What the screens show of a text from outside, and the keyboard shortcut it made, if any.
struct Shown {
    QString text;
    QKeySequence shortcut;
};

// The screens a text from the service or the keychain reaches, each in a window of its own.
class Screens {
public:
    Screens()
    {
        service.setReply("/api/users/me/regions", ScriptedReply::json("[]"));
        Preferences::setToken(QStringLiteral("tok"));
        vm.setState(ContentViewModel::ProgramState::loggedIn);
        test::simulatedVPN().setManualStatus(true);
    }

    // The main screen, made after the keychain holds `email` and the service names `plan`.
    VPNMainView &mainScreen(const QString &email, const QString &plan = QStringLiteral("Year"))
    {
        Preferences::setEmail(email);
        const QJsonObject reply{{QStringLiteral("status"), QStringLiteral("active")}, {QStringLiteral("name"), plan}};
        service.setReply("/api/users/me/plan", ScriptedReply::json(QJsonDocument(reply).toJson()));
        main = std::make_unique<VPNMainView>(vm);
        main->show();
        EXPECT_TRUE(test::finishQueuedBlocks());
        return *main;
    }

    LoginView &loginScreen()
    {
        login = std::make_unique<LoginView>(vm);
        login->show();
        return *login;
    }

    test::ClientLoopbackService service;
    ContentViewModel vm;
    std::unique_ptr<VPNMainView> main;
    std::unique_ptr<LoginView> login;
};

template <typename T>
T *child(const QWidget &parent, const QString &name)
{
    T *found = parent.findChild<T *>(name);
    EXPECT_TRUE(found) << name.toStdString();
    return found;
}

// The alert's message once it is up.
QString alertMessage(const QWidget &screen, const QString &name)
{
    QMessageBox *alert = nullptr;
    EXPECT_TRUE(QTest::qWaitFor([&] { return (alert = screen.findChild<QMessageBox *>(name)) && alert->isVisible(); }, 5000));
    if (!alert)
        return QString();
    return shownText(child<QLabel>(*alert, QStringLiteral("qt_msgbox_label")));
}

struct Place {
    const char *name;
    // Puts `outside` where the place takes it from and returns what the place then shows.
    std::function<Shown(Screens &, const QString &outside)> show;
    // What the place should show for `outside`.
    std::function<QString(const QString &outside)> expected = [](const QString &outside) { return outside; };
};

void PrintTo(const Place &place, std::ostream *out)
{
    *out << place.name;
}

const Place places[] = {
    {"AccountMenuTitle",
     [](Screens &screens, const QString &email) {
         const AccountMenu *menu = child<AccountMenu>(screens.mainScreen(email), QStringLiteral("accountMenu"));
         // The button's name as assistive technology reads it: its title as drawn.
         QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(const_cast<AccountMenu *>(menu));
         return Shown{accessible->text(QAccessible::Name), QKeySequence::mnemonic(menu->text())};
     }},
    {"AccountMenuToolTip",
     [](Screens &screens, const QString &email) {
         AccountMenu *menu = child<AccountMenu>(screens.mainScreen(email), QStringLiteral("accountMenu"));
         QHelpEvent hover(QEvent::ToolTip, QPoint(1, 1), menu->mapToGlobal(QPoint(1, 1)));
         QApplication::sendEvent(menu, &hover);
         QLabel *tip = nullptr;
         EXPECT_TRUE(QTest::qWaitFor([&] {
             for (QWidget *window : QApplication::topLevelWidgets())
                 if (window->objectName() == QLatin1String("qtooltip_label") && window->isVisible())
                     tip = qobject_cast<QLabel *>(window);
             return tip != nullptr;
         }, 5000));
         const QString shown = tip ? shownText(tip) : QString();
         QToolTip::hideText();
         return Shown{shown, {}};
     }},
    {"PlanCaption",
     [](Screens &screens, const QString &plan) {
         const QLabel *caption = child<QLabel>(screens.mainScreen(QStringLiteral("ann@example.com"), plan),
                                               QStringLiteral("planCaption"));
         EXPECT_TRUE(QTest::qWaitFor([&] { return !caption->text().isEmpty(); }, 5000)) << "the plan never arrived";
         return Shown{shownText(caption), {}};
     },
     [](const QString &plan) { return QStringLiteral("Current Plan: ") + plan; }},
    {"ConnectedCountry",
     [](Screens &screens, const QString &country) {
         VPNMainView &screen = screens.mainScreen(QStringLiteral("ann@example.com"));
         Preferences::setCountryConnected(country);
         screen.ctrl()->setConnected(VPNStatus::Connected);
         return Shown{shownText(child<QLabel>(screen, QStringLiteral("statusText"))), {}};
     },
     [](const QString &country) { return QStringLiteral("Connected to ") + country; }},
    {"VoucherResultAlert",
     [](Screens &screens, const QString &verdict) {
         VPNMainView &screen = screens.mainScreen(QStringLiteral("ann@example.com"));
         screen.ctrl()->setRedeemAlertMessage(verdict);
         screen.ctrl()->setShowAlert(true);
         return Shown{alertMessage(screen, QStringLiteral("voucherResultAlert")), {}};
     }},
    {"LoginErrorAlert",
     [](Screens &screens, const QString &message) {
         LoginView &screen = screens.loginScreen();
         screen.ctrl().setLoginErrorMsg(message);
         screen.ctrl().setLoginError(true);
         return Shown{alertMessage(screen, QStringLiteral("loginErrorAlert")), {}};
     }},
};

struct OutsideText {
    const char *name;
    const char *text;
};

const OutsideText outsideTexts[] = {{"Ampersand", "ann&bob@example.com"},
                                    {"Italics", "<i>Germany</i>"},
                                    {"TwoAmpersands", "&&"},
                                    {"Bold", "<b>x</b>"},
                                    {"Entity", "&amp;"}};

void PrintTo(const OutsideText &outside, std::ostream *out)
{
    *out << outside.text;
}

class TextsFromOutside : public testing::TestWithParam<std::tuple<Place, OutsideText>> {};

TEST_P(TextsFromOutside, AreShownAsWrittenAndMakeNoShortcut)
{
    const auto &[place, text] = GetParam();
    const QString outside = QString::fromUtf8(text.text);
    Screens screens;
    const Shown shown = place.show(screens, outside);
    EXPECT_EQ(shown.text, place.expected(outside));
    EXPECT_TRUE(shown.shortcut.isEmpty()) << shown.shortcut.toString().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Screens, TextsFromOutside, testing::Combine(testing::ValuesIn(places), testing::ValuesIn(outsideTexts)),
                         [](const testing::TestParamInfo<TextsFromOutside::ParamType> &info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

} // namespace

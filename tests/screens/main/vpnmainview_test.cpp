#include "connection/morvanecontroller.h"
#include "platform/keychain/keychainview.h"
#include "platform/output/diagnostics.h"
#include "platform/vpn/vpnmanager.h"
#include "platform/vpn/vpnstatus.h"
#include "platform/window/windows.h"
#include "screens/contentview.h"
#include "screens/contentviewmodel.h"
#include "screens/login/loginview.h"
#include "screens/main/accountmenu.h"
#include "screens/main/connectbutton.h"
#include "screens/main/vpnmainview.h"
#include "service/preferences.h"

#include "clientloopbackservice.h"
#include "keychainenvironment.h"
#include "../screentesting.h"
#include "vpnenvironment.h"

#include <QDialog>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

using namespace morvane;
using morvane::test::ClientLoopbackService;
using morvane::test::finishQueuedBlocks;
using morvane::test::memorySecretStore;
using morvane::test::readSavedProfile;
using morvane::test::ScriptedReply;
using morvane::test::simulatedVPN;
using ProgramState = morvane::ContentViewModel::ProgramState;

namespace {

void storeAccount(const std::optional<QString> &email, const std::optional<QString> &token)
{
    Preferences::setEmail(email);
    Preferences::setToken(token);
    Preferences::setPassword(QStringLiteral("secret"));
}

void saveProfile()
{
    VPNManager &manager = VPNManager::shared();
    manager.setProtocolConfiguration(test::sampleIKEv2Protocol());
    manager.setLocalizedDescription(QStringLiteral("Morvane"));
    EXPECT_FALSE(test::awaitCompletion([&](auto done) { manager.saveToPreferences(done); }).has_value());
}

bool profileSaved()
{
    return readSavedProfile().has_value();
}

// The main screen in a window of its own, as the root view shows it after a login.
class VPNMainViewTest : public testing::Test {
protected:
    void SetUp() override
    {
        service.setReply("/api/users/me/regions", ScriptedReply::json("[]"));
        service.setReply("/api/users/me/plan", ScriptedReply::json(R"({"status":"active","name":"1 Year"})"));
        storeAccount(QStringLiteral("ann+vpn@example.com"), QStringLiteral("tok"));
        vm.setState(ProgramState::loggedIn);
        simulatedVPN().setManualStatus(true);
    }

    // Shows a new screen in a window whose lower-left corner is `bottomLeft` once framed.
    VPNMainView &showScreen()
    {
        screen = std::make_unique<VPNMainView>(vm);
        screen->setGeometry(100, 150, 500, 550);
        screen->show();
        bottomLeft = screen->frameGeometry().bottomLeft();
        EXPECT_EQ(screen->size(), QSize(500, 550)) << "not sized before its turn";
        EXPECT_TRUE(finishQueuedBlocks());
        return *screen;
    }

    template <typename T>
    T *child(const QString &name) const
    {
        T *found = screen->findChild<T *>(name);
        EXPECT_TRUE(found) << name.toStdString();
        return found;
    }
    AccountMenu *accountMenu() const { return child<AccountMenu>(QStringLiteral("accountMenu")); }
    QAction *menuItem(const QString &name) const { return accountMenu()->menu()->findChild<QAction *>(name); }
    bool needsLoginShown() const { return child<QLabel>(QStringLiteral("needsLoginRow"))->isVisible(); }

    // The region list asks for the regions and the plan each time the screen appears.
    ClientLoopbackService service;
    QStringList printed;
    QPoint bottomLeft;
    ContentViewModel vm;
    std::unique_ptr<VPNMainView> screen;
};

TEST_F(VPNMainViewTest, CompactViewDecidesWhatShowsAndTheWindowSizeKeepingTheLowerLeftCorner)
{
    for (const bool compact : {true, false}) {
        SCOPED_TRACE(compact ? "compact" : "full");
        Preferences::setCompactView(compact);
        showScreen();
        EXPECT_TRUE(QTest::qWaitFor([&] { return contentSize(screen.get()) == (compact ? QSize(300, 600) : QSize(800, 600)); }, 5000))
            << screen->width() << "x" << screen->height();
        EXPECT_EQ(screen->frameGeometry().bottomLeft(), bottomLeft);
        EXPECT_EQ(child<QLabel>(QStringLiteral("planCaption"))->isVisible(), !compact);
        EXPECT_EQ(child<QWidget>(QStringLiteral("mapView"))->isVisible(), !compact);
        EXPECT_TRUE(accountMenu()->isVisible());
        EXPECT_EQ(child<QWidget>(QStringLiteral("connectionPanel"))->width(), 300);
    }
}

TEST_F(VPNMainViewTest, AWriteOfTheCompactSettingRedrawsAtOnceAndLeavesTheWindowSizeToTheSettings)
{
    showScreen();
    auto *caption = child<QLabel>(QStringLiteral("planCaption"));
    EXPECT_FALSE(caption->isVisible());

    Preferences::stored().compactView.set(false);
    EXPECT_EQ(contentSize(screen.get()), QSize(300, 600));
    EXPECT_TRUE(caption->isVisible());
    EXPECT_TRUE(child<QWidget>(QStringLiteral("mapView"))->isVisible());
    EXPECT_TRUE(caption->text().isEmpty()) << "no plan has arrived yet";
    EXPECT_EQ(caption->contentsMargins().left(), 60) << "the empty caption keeps its leading padding";

    screen->ctrl()->setSubscription(QStringLiteral("Current Plan: <b>Year</b>"));
    EXPECT_EQ(caption->text(), QStringLiteral("Current Plan: <b>Year</b>"));
    EXPECT_EQ(caption->textFormat(), Qt::PlainText) << "the service's caption is shown as written";

    Preferences::stored().compactView.set(true);
    EXPECT_FALSE(caption->isVisible());
    EXPECT_FALSE(child<QWidget>(QStringLiteral("mapView"))->isVisible());
    EXPECT_TRUE(finishQueuedBlocks());
    EXPECT_EQ(contentSize(screen.get()), QSize(300, 600));
}

// What the keychain answered for "token" and "email", and what the screen must do about it.
struct KeychainOutcome {
    const char *name;
    std::optional<QString> email;
    std::optional<QString> token;
    // Every lookup answers this instead of the stored item.
    std::optional<KeychainStatus> lookupFails;
    bool loggedOut;
    const char *menuTitle;
};

void PrintTo(const KeychainOutcome &outcome, std::ostream *out)
{
    *out << outcome.name;
}

class KeychainOutcomes : public VPNMainViewTest, public testing::WithParamInterface<KeychainOutcome> {};

// Only an item known to be missing logs out. A keyring that can't be read keeps every item and
// the tunnel, and the screen says so once, however often it redraws.
TEST_P(KeychainOutcomes, OnlyAMissingItemLogsOutAndDeletesTheCredentials)
{
    setDiagnosticsSink([this](const QString &line) { printed.append(line); });
    saveProfile();
    storeAccount(GetParam().email, GetParam().token);
    if (GetParam().lookupFails)
        memorySecretStore().failOperation(MemorySecretStore::Operation::Lookup, *GetParam().lookupFails);
    showScreen();
    EXPECT_EQ(accountMenu()->title(), QString::fromUtf8(GetParam().menuTitle));
    EXPECT_EQ(needsLoginShown(), GetParam().loggedOut);
    ASSERT_TRUE(finishQueuedBlocks());

    const QStringList unreadable = printed.filter(QStringLiteral("The keychain could not be read: "));
    if (!GetParam().loggedOut) {
        screen->ctrl()->setConnected(VPNStatus::Connecting);
        screen->ctrl()->setConnected(VPNStatus::Disconnected);
        test::runEventLoopTurns(3);
        EXPECT_EQ(vm.state(), ProgramState::loggedIn);
        EXPECT_EQ(memorySecretStore().storedData(QStringLiteral(MORVANE_BUNDLE_ID), QStringLiteral("password")), "secret");
        EXPECT_TRUE(memorySecretStore().removedAccounts().isEmpty());
        EXPECT_EQ(simulatedVPN().stopRequestCount(), 0);
        EXPECT_EQ(printed.filter(QStringLiteral("The keychain could not be read: ")).size(),
                  GetParam().lookupFails ? 1 : 0)
            << printed.join(QLatin1Char('\n')).toStdString();
        return;
    }
    EXPECT_TRUE(unreadable.isEmpty());
    EXPECT_EQ(vm.state(), ProgramState::needLogin);
    EXPECT_FALSE(Preferences::email());
    EXPECT_FALSE(Preferences::token());
    EXPECT_FALSE(Preferences::password());
    EXPECT_TRUE(QTest::qWaitFor([] { return simulatedVPN().stopRequestCount() == 1; }, 5000));
    test::runEventLoopTurns(3);
    EXPECT_TRUE(profileSaved()) << "only the menu's log out removes the profile";
}

// A read that runs past the Secret Service store's bound answers keychainNotAvailable, as a
// service that is not there does.
INSTANTIATE_TEST_SUITE_P(
    VPNMainView, KeychainOutcomes,
    testing::Values(
        KeychainOutcome{"Found", QStringLiteral("ann@example.com"), QStringLiteral("tok"), std::nullopt, false, "ann@example.com"},
        KeychainOutcome{"TokenNotFound", QStringLiteral("ann@example.com"), std::nullopt, std::nullopt, true, "ann@example.com"},
        KeychainOutcome{"EmailNotFound", std::nullopt, QStringLiteral("tok"), std::nullopt, true, "UNDEFINED"},
        KeychainOutcome{"EmptyToken", QStringLiteral("ann@example.com"), QString(), std::nullopt, false, "ann@example.com"},
        KeychainOutcome{"EmptyEmail", QString(), QStringLiteral("tok"), std::nullopt, false, ""},
        KeychainOutcome{"NotAvailableOrTimedOut", QStringLiteral("ann@example.com"), QStringLiteral("tok"),
                        keychainNotAvailable, false, "UNDEFINED"},
        KeychainOutcome{"Locked", QStringLiteral("ann@example.com"), QStringLiteral("tok"),
                        keychainInteractionNotAllowed, false, "UNDEFINED"},
        KeychainOutcome{"OtherFailure", QStringLiteral("ann@example.com"), QStringLiteral("tok"), -25293, false,
                        "UNDEFINED"}),
    [](const testing::TestParamInfo<KeychainOutcome> &info) { return std::string(info.param.name); });

TEST_F(VPNMainViewTest, TheAccountMenuListsItsFiveItemsInOrderAndActsOnTheController)
{
    showScreen();
    EXPECT_EQ(accountMenu()->title(), QStringLiteral("ann+vpn@example.com"));
    EXPECT_FALSE(accountMenu()->icon().isNull());
    QStringList titles;
    for (const QAction *item : accountMenu()->menu()->actions()) {
        titles.append(item->text());
        EXPECT_FALSE(item->icon().isNull()) << item->text().toStdString();
    }
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Redeem Code"), QStringLiteral("Settings"), QStringLiteral("Pricing"),
                                   QStringLiteral("Customer support"), QStringLiteral("Log out")}));

    MorvaneController *ctrl = screen->ctrl();
    ctrl->setCode(QStringLiteral("OLD-CODE"));
    QStringList codeWhenTheSheetOpens;
    QObject::connect(ctrl, &MorvaneController::showRedeemChanged, screen.get(),
                     [&](bool shown) { codeWhenTheSheetOpens.append(shown ? ctrl->code() : QStringLiteral("closed")); });

    const struct {
        const char *item;
        const char *content;
        bool (MorvaneController::*flag)() const;
    } sheets[] = {
        {"redeemCodeItem", "morvane::RedeemCodeView", &MorvaneController::showRedeem},
        {"settingsItem", "morvane::SettingsView", &MorvaneController::showSettings},
        {"pricingItem", "morvane::PricingView", &MorvaneController::showPricing},
    };
    for (const auto &[item, content, flag] : sheets) {
        SCOPED_TRACE(item);
        menuItem(QString::fromLatin1(item))->trigger();
        EXPECT_TRUE((ctrl->*flag)());
        QDialog *sheet = screen->findChild<QDialog *>(QStringLiteral("sheet"));
        ASSERT_TRUE(sheet);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet));
        ASSERT_TRUE(sheet->findChild<QWidget *>());
        EXPECT_EQ(sheet->findChildren<QWidget *>().constFirst()->metaObject()->className(), std::string(content));
        EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);

        QTest::keyClick(sheet, Qt::Key_Escape);
        EXPECT_FALSE((ctrl->*flag)());
        EXPECT_TRUE(QTest::qWaitFor([&] { return !screen->findChild<QDialog *>(QStringLiteral("sheet")); }, 5000));
    }
    EXPECT_EQ(codeWhenTheSheetOpens, (QStringList{QString(), QStringLiteral("closed")}))
        << "the voucher sheet opens with an empty code";
    EXPECT_EQ(vm.state(), ProgramState::loggedIn);
}

TEST_F(VPNMainViewTest, LogOutRemovesTheCredentialsInOrderStopsTheTunnelAndRemovesTheProfile)
{
    saveProfile();
    Preferences::setServer(QStringLiteral("de1.example.net"));
    showScreen();
    memorySecretStore().reset();
    storeAccount(QStringLiteral("ann+vpn@example.com"), QStringLiteral("tok"));
    Preferences::setServer(QStringLiteral("de1.example.net"));

    menuItem(QStringLiteral("logOutItem"))->trigger();
    EXPECT_EQ(vm.state(), ProgramState::needLogin) << "the login screen comes without waiting for the removal";
    EXPECT_EQ(memorySecretStore().removedAccounts(),
              (QStringList{QStringLiteral("email"), QStringLiteral("token"), QStringLiteral("password")}));
    EXPECT_EQ(Preferences::server(), QStringLiteral("de1.example.net"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return simulatedVPN().stopRequestCount() == 1; }, 5000));
    EXPECT_EQ(simulatedVPN().stopRequestCount(), 1);
    EXPECT_TRUE(QTest::qWaitFor([] { return !profileSaved(); }, 5000)) << "the profile is removed";
}

TEST_F(VPNMainViewTest, LogOutWhileAConnectWaitsForItsConfigurationLeavesNoTunnel)
{
    setDiagnosticsSink([this](const QString &line) { printed.append(line); });
    ScriptedReply late = ScriptedReply::json(
        R"({"radius_login":"u","radius_password":"p","server_domain":"de1.example.net"})");
    late.delay = std::chrono::milliseconds(600);
    service.setReply("/api/config/ipsec/0", late);
    simulatedVPN().setManualStatus(false);
    showScreen();
    EXPECT_TRUE(QTest::qWaitFor([&] { return screen->ctrl()->connected() == VPNStatus::Disconnected; }, 5000));
    EXPECT_EQ(screen->ctrl()->connected(), VPNStatus::Disconnected);

    QTest::mouseClick(child<ConnectButton>(QStringLiteral("connectButton")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const QList<test::RecordedRequest> requests = service.requests();
        return std::any_of(requests.cbegin(), requests.cend(), [](const test::RecordedRequest &request) {
            return request.target == "/api/config/ipsec/0";
        });
    }, 5000));
    menuItem(QStringLiteral("logOutItem"))->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return printed.last().startsWith(QStringLiteral("Connect abandoned")); }, 5000))
        << printed.join(QLatin1Char('\n')).toStdString();
    test::runEventLoopTurns(3);

    EXPECT_EQ(simulatedVPN().startRequestCount(), 0);
    EXPECT_NE(simulatedVPN().status(), VPNStatus::Connected);
    EXPECT_FALSE(profileSaved());
    EXPECT_FALSE(Preferences::token());
}

QByteArray region(int id, const char *country, const char *code, const char *city, double latitude, double longitude,
                  bool nearest)
{
    return QStringLiteral(R"({"id":%1,"is_streaming":false,"is_free":false,"is_alive":true,"server_domain":"%2%1.example.net",)"
                          R"("city":"%3","country_code":"%2","is_p2p":false,"ip":"192.0.2.%1","load_percentage":20,)"
                          R"("country_name":"%4","distance":%5,"is_nearest":%6,"location":{"latitude":%7,"longitude":%8},)"
                          R"("short_name":"%2","continent":"Europe"})")
        .arg(id)
        .arg(QString::fromLatin1(code), QString::fromLatin1(city), QString::fromLatin1(country))
        .arg(id * 100)
        .arg(nearest ? "true" : "false")
        .arg(latitude)
        .arg(longitude)
        .toUtf8();
}

TEST_F(VPNMainViewTest, PicturesOfTheCompactAndTheFullScreen)
{
    service.setReply("/api/users/me/regions",
                     ScriptedReply::json("[" + region(1, "Germany", "de", "Frankfurt", 50.11, 8.68, true) + ","
                                         + region(2, "France", "fr", "Paris", 48.86, 2.35, false) + ","
                                         + region(3, "United States", "us", "New York", 40.71, -74.0, false) + ","
                                         + region(4, "Japan", "jp", "Tokyo", 35.68, 139.69, false) + "]"));
    Preferences::setCountryConnected(QStringLiteral("Optimal region\nGermany"));
    for (const bool compact : {true, false}) {
        Preferences::setCompactView(compact);
        showScreen();
        EXPECT_TRUE(QTest::qWaitFor([&] { return screen->ctrl()->regions().size() == 4; }, 5000));
        screen->ctrl()->setConnected(compact ? VPNStatus::Connecting : VPNStatus::Connected);
        test::runEventLoopTurns(3);
        test::settleLayouts(screen.get());
        const QString path = QStringLiteral(MORVANE_TEST_TMP "/main-screen-%1.png").arg(compact ? "compact" : "full");
        EXPECT_TRUE(screen->grab().save(path)) << path.toStdString();
    }
}

// Every redraw reads "token" and "email", and a region load, which publishes its list several
// times, reads "server": all from the program's view of its items, filled at start on the
// start-up lookup's thread. The keychain service is asked nothing while the regions load and the
// status changes.
TEST_F(VPNMainViewTest, ARegionLoadAndStatusChangesAskTheKeychainServiceNothing)
{
    const QByteArray germany = region(1, "Germany", "de", "Frankfurt", 50.11, 8.68, true);
    const QByteArray france = region(2, "France", "fr", "Paris", 48.86, 2.35, false);
    // As an earlier run left it, with the region that the load picks again.
    auto memory = std::make_unique<MemorySecretStore>();
    MemorySecretStore *keychainService = memory.get();
    const QString ours = QStringLiteral(MORVANE_BUNDLE_ID);
    const QByteArray server = QJsonDocument::fromJson(germany)["server_domain"].toString().toUtf8();
    for (const auto &[account, value] : {std::pair<const char *, QByteArray>{"email", "ann@example.com"},
                                         {"token", "tok"}, {"server", server}, {"vpnPassword", "p"}})
        keychainService->add(ours, QString::fromLatin1(account), value, nullptr);
    std::unique_ptr<KeychainView> view = Preferences::makeKeychainView(std::move(memory));
    KeychainView &keychainView = *view;
    std::unique_ptr<SecretStore> previous = installSecretStore(std::move(view));
    ContentViewModel::prefetchInitialState([&] { Preferences::prefetchTunnelItems(keychainView); });
    EXPECT_EQ(ContentViewModel().state(), ProgramState::loggedIn);
    keychainView.waitForBackgroundReads();

    service.setReply("/api/users/me/regions", ScriptedReply::json("[" + germany + "," + france + "]"));
    const int requestsBefore = keychainService->requestCount();
    showScreen();
    EXPECT_TRUE(QTest::qWaitFor([&] { return screen->ctrl()->regions().size() == 2; }, 5000));
    for (const qint64 status : {VPNStatus::Disconnected, VPNStatus::Connecting, VPNStatus::Connected})
        simulatedVPN().setStatus(status);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return child<QLabel>(QStringLiteral("statusText"))->text() == QStringLiteral("Connected to VPN"); }, 5000));
    test::runEventLoopTurns(3);

    EXPECT_EQ(keychainService->requestCount(), requestsBefore);
    EXPECT_EQ(accountMenu()->title(), QStringLiteral("ann@example.com"));
    EXPECT_FALSE(needsLoginShown());
    screen.reset();
    installSecretStore(std::move(previous));
}

// The whole way a user takes: the login form against the service, the main screen with the
// account's address, and log out back to an empty login form.
TEST(MainScreenRoundTrip, LogInSeeTheMainScreenAndLogOut)
{
    ClientLoopbackService service;
    service.setReply("/api/auth/login/email", ScriptedReply::json(R"({"access_token":"tok-42"})"));
    ContentView view;
    view.show();
    test::submitLoginForm(view, QStringLiteral("ann@example.com"), QStringLiteral("demo1234"));

    ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<VPNMainView *>(view.screen()) != nullptr; }, 5000));
    QPointer<QWidget> mainScreen = view.screen();
    auto *menu = mainScreen->findChild<AccountMenu *>(QStringLiteral("accountMenu"));
    EXPECT_EQ(menu->title(), QStringLiteral("ann@example.com"));
    const auto statusText = [&] { return mainScreen->findChild<QLabel *>(QStringLiteral("statusText"))->text(); };
    EXPECT_TRUE(QTest::qWaitFor([&] { return statusText() == QStringLiteral("Not Connected"); }, 5000));
    EXPECT_EQ(statusText(), QStringLiteral("Not Connected"));
    EXPECT_FALSE(mainScreen->findChild<QLabel *>(QStringLiteral("needsLoginRow"))->isVisible());

    menu->menu()->findChild<QAction *>(QStringLiteral("logOutItem"))->trigger();
    auto *login = qobject_cast<LoginView *>(view.screen());
    ASSERT_TRUE(login);
    EXPECT_TRUE(login->findChild<QLineEdit *>(QStringLiteral("emailField"))->text().isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return mainScreen.isNull(); }, 5000)) << "the main screen and its controller are gone";
    EXPECT_FALSE(Preferences::token());
    EXPECT_FALSE(Preferences::email());
}

} // namespace

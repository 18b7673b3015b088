#include "screens/contentview.h"
#include "screens/contentviewmodel.h"
#include "screens/login/loginview.h"
#include "screens/main/vpnmainview.h"
#include "service/client.h"
#include "service/preferences.h"

#include "clientloopbackservice.h"
#include "screentesting.h"

#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace morvane;
using morvane::test::ClientLoopbackService;
using morvane::test::ScriptedReply;
using ProgramState = morvane::ContentViewModel::ProgramState;

namespace {

struct StoredAccount {
    const char *name;
    std::optional<QString> email;
    std::optional<QString> token;
    ProgramState expected;
};

void PrintTo(const StoredAccount &account, std::ostream *out)
{
    *out << account.name;
}

class InitialScreen : public testing::TestWithParam<StoredAccount> {};

TEST_P(InitialScreen, IsTheMainScreenExactlyWhenTheKeychainHoldsAnEmailAndAToken)
{
    Preferences::setEmail(GetParam().email);
    Preferences::setToken(GetParam().token);
    ContentView view;
    EXPECT_EQ(view.vm().state(), GetParam().expected);
    if (GetParam().expected == ProgramState::loggedIn)
        EXPECT_TRUE(qobject_cast<VPNMainView *>(view.screen()));
    else
        EXPECT_TRUE(qobject_cast<LoginView *>(view.screen()));
}

INSTANTIATE_TEST_SUITE_P(
    ContentView, InitialScreen,
    testing::Values(
        StoredAccount{"EmailAndToken", QStringLiteral("ann@example.com"), QStringLiteral("tok"), ProgramState::loggedIn},
        StoredAccount{"NoToken", QStringLiteral("ann@example.com"), std::nullopt, ProgramState::needLogin},
        StoredAccount{"EmptyToken", QStringLiteral("ann@example.com"), QString(), ProgramState::needLogin},
        StoredAccount{"EmptyEmail", QString(), QStringLiteral("tok"), ProgramState::needLogin},
        StoredAccount{"NoEmail", std::nullopt, QStringLiteral("tok"), ProgramState::needLogin},
        StoredAccount{"Nothing", std::nullopt, std::nullopt, ProgramState::needLogin}),
    [](const testing::TestParamInfo<StoredAccount> &info) { return std::string(info.param.name); });

TEST(ContentViewTest, EachSwitchBuildsTheOtherScreenAfresh)
{
    ContentView view;
    view.show();
    QPointer<QWidget> firstLogin = view.screen();
    ASSERT_TRUE(qobject_cast<LoginView *>(firstLogin));
    QTest::keyClicks(firstLogin->findChild<QLineEdit *>(QStringLiteral("emailField")), QStringLiteral("ann@example.com"));

    view.vm().setState(ProgramState::loggedIn);
    EXPECT_TRUE(qobject_cast<VPNMainView *>(view.screen()));
    EXPECT_TRUE(view.screen()->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return firstLogin.isNull(); }, 5000)) << "the login screen is gone";

    view.vm().setState(ProgramState::needLogin);
    auto *secondLogin = qobject_cast<LoginView *>(view.screen());
    ASSERT_TRUE(secondLogin);
    EXPECT_TRUE(secondLogin->findChild<QLineEdit *>(QStringLiteral("emailField"))->text().isEmpty());
    EXPECT_EQ(secondLogin->loginViewState(), LoginView::LoginViewState::logIn);
}

TEST(ContentViewTest, AssigningTheSameStateIsAnnouncedAndKeepsTheScreen)
{
    ContentView view;
    QWidget *screen = view.screen();
    QSignalSpy states(&view.vm(), &ContentViewModel::stateChanged);
    QSignalSpy changes(&view.vm(), &ContentViewModel::changed);
    view.vm().setState(ProgramState::needLogin);
    EXPECT_EQ(states.size(), 1);
    EXPECT_EQ(states.at(0).at(0).value<ProgramState>(), ProgramState::needLogin);
    EXPECT_EQ(changes.size(), 1);
    EXPECT_EQ(view.screen(), screen);
}

TEST(ContentViewTest, ALoginWithTypedCredentialsStoresTheTokenAndShowsTheMainScreen)
{
    ClientLoopbackService service;
    service.setReply("/api/auth/login/email", ScriptedReply::json(R"({"access_token":"tok-42"})"));
    ContentView view;
    view.show();
    test::submitLoginForm(view, QStringLiteral("ann@example.com"), QStringLiteral("pässwörd"));

    ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<VPNMainView *>(view.screen()) != nullptr; }, 5000));
    ASSERT_EQ(service.requestCount(), 1);
    const test::RecordedRequest request = service.requests().constFirst();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/api/auth/login/email");
    EXPECT_TRUE(request.body.contains("name=\"email\"\r\n\r\nann@example.com\r\n")) << request.body.toStdString();
    EXPECT_TRUE(request.body.contains("name=\"email_password\"\r\n\r\n" + QStringLiteral("pässwörd").toUtf8() + "\r\n"));
    EXPECT_EQ(Preferences::token(), QStringLiteral("tok-42"));
    EXPECT_EQ(Preferences::email(), QStringLiteral("ann@example.com"));
    EXPECT_EQ(Preferences::password(), QStringLiteral("pässwörd"));
    EXPECT_EQ(view.vm().state(), ProgramState::loggedIn);
}

} // namespace

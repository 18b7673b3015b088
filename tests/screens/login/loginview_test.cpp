#include "platform/window/windows.h"
#include "screens/contentviewmodel.h"
#include "screens/login/linkbutton.h"
#include "screens/login/loginview.h"
#include "screens/login/passwordfield.h"
#include "screens/controls/primarybutton.h"
#include "service/logincontroller.h"
#include "service/preferences.h"

#include "clientloopbackservice.h"
#include "../screentesting.h"
#include "updatertestsupport.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace morvane;
using morvane::test::ClientLoopbackService;
using morvane::test::finishQueuedBlocks;
using morvane::test::ScriptedReply;
using State = morvane::LoginView::LoginViewState;
using ProgramState = morvane::ContentViewModel::ProgramState;

namespace {

class LoginViewTest : public testing::Test {
protected:
    void SetUp() override
    {
        screen.show();
        activate();
        ASSERT_TRUE(finishQueuedBlocks());
    }

    // As the desktop does when the window comes to the front again.
    void activate()
    {
        screen.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&screen));
    }

    template <typename Widget> Widget *child(const QString &name, QObject *parent = nullptr)
    {
        auto *found = (parent ? parent : &screen)->findChild<Widget *>(name);
        EXPECT_TRUE(found) << name.toStdString();
        return found;
    }
    QLineEdit *email() { return child<QLineEdit>(QStringLiteral("emailField")); }
    PasswordField *password() { return child<PasswordField>(QStringLiteral("passwordField")); }
    PasswordField *repeatPassword() { return child<PasswordField>(QStringLiteral("repeatPasswordField")); }
    QLineEdit *entry(PasswordField *field) { return child<QLineEdit>(QStringLiteral("entry"), field); }
    PrimaryButton *mainButton() { return child<PrimaryButton>(QStringLiteral("mainButton")); }
    LinkButton *switchButton() { return child<LinkButton>(QStringLiteral("switchButton")); }
    QMessageBox *alert() { return child<QMessageBox>(QStringLiteral("loginErrorAlert")); }

    void typeInto(QWidget *field, const QString &text) { QTest::keyClicks(field, text); }
    void fillLoginForm(const QString &emailText, const QString &passwordText)
    {
        typeInto(email(), emailText);
        typeInto(entry(password()), passwordText);
    }
    void pressReturn() { QTest::keyClick(email(), Qt::Key_Return); }
    void switchForms() { QTest::mouseClick(switchButton(), Qt::LeftButton); }
    void dismissAlert()
    {
        ASSERT_TRUE(QTest::qWaitFor([this] { return alert()->isVisible(); }, 5000));
        QTest::mouseClick(child<QPushButton>(QStringLiteral("alertOkButton"), alert()), Qt::LeftButton);
        activate();
    }
    void saveScreenshot(const QString &name)
    {
        test::settleLayouts(screen.window());
        const QString path = QStringLiteral(MORVANE_TEST_TMP "/%1.png").arg(name);
        EXPECT_TRUE(screen.window()->grab().save(path)) << path.toStdString();
    }

    ContentViewModel vm;
    LoginView screen{vm};
};

TEST_F(LoginViewTest, ANewScreenShowsAnEmptyLoginForm)
{
    EXPECT_EQ(screen.loginViewState(), State::logIn);
    EXPECT_TRUE(email()->isVisible());
    EXPECT_EQ(email()->placeholderText(), QStringLiteral("Email"));
    EXPECT_EQ(entry(password())->placeholderText(), QStringLiteral("Password"));
    EXPECT_TRUE(email()->text().isEmpty() && password()->text().isEmpty() && repeatPassword()->text().isEmpty());
    EXPECT_FALSE(repeatPassword()->isVisible());
    EXPECT_FALSE(child<QCheckBox>(QStringLiteral("keepLoggedInCheckbox"))->isChecked());
    EXPECT_EQ(mainButton()->text(), QStringLiteral("Login"));
    EXPECT_EQ(child<QLabel>(QStringLiteral("switchPrompt"))->text(), QStringLiteral("Don't have account yet?"));
    EXPECT_EQ(switchButton()->text(), QStringLiteral("Sign Up"));
    EXPECT_FALSE(alert()->isVisible());
    EXPECT_FALSE(child<QWidget>(QStringLiteral("loadingView"))->isVisible());
    saveScreenshot(QStringLiteral("login-screen"));
}

TEST_F(LoginViewTest, EachAppearanceMakesTheContent800By500KeepingTheWindowsLowerLeftCorner)
{
    EXPECT_EQ(contentSize(&screen), QSize(800, 500));

    // As the main screen leaves it before a log out brings this screen back.
    screen.hide();
    screen.setFixedSize(700, 450);
    screen.move(120, 160);
    screen.show();
    const QRect before = screen.frameGeometry();
    ASSERT_EQ(screen.size(), QSize(700, 450)) << "not sized before its turn";
    ASSERT_TRUE(finishQueuedBlocks());
    EXPECT_TRUE(QTest::qWaitFor([&] { return contentSize(&screen) == QSize(800, 500); }, 5000));
    EXPECT_EQ(screen.frameGeometry().bottomLeft(), before.bottomLeft());
}

TEST_F(LoginViewTest, TheWindowAndTheColumnsKeepTheirSizesInEveryState)
{
    ClientLoopbackService service;
    service.setReply("/api/auth/email", ScriptedReply::silence());
    struct Layout {
        QSize window;
        int formColumn;
        int sideBar;
        bool operator==(const Layout &) const = default;
    };
    const auto measure = [this] {
        test::settleLayouts(&screen);
        return Layout{screen.size(), child<QWidget>(QStringLiteral("formColumn"))->width(),
                      child<QWidget>(QStringLiteral("sideBar"))->width()};
    };

    const Layout logIn = measure();
    switchForms();
    const Layout signUp = measure();
    fillLoginForm(QStringLiteral("ann@example.com"), QStringLiteral("secret1"));
    typeInto(entry(repeatPassword()), QStringLiteral("secret1"));
    pressReturn();
    ASSERT_EQ(screen.loginViewState(), State::loading);
    const Layout loading = measure();
    saveScreenshot(QStringLiteral("login-loading"));
    ASSERT_TRUE(service.waitForRequests(1));

    EXPECT_EQ(logIn.window, QSize(800, 500));
    EXPECT_TRUE(signUp == logIn);
    EXPECT_TRUE(loading == logIn);
}

struct RejectedAttempt {
    const char *name;
    bool signUp;
    QString email;
    QString password;
    QString repeatPassword;
    QString message;
    Status result;
};

void PrintTo(const RejectedAttempt &attempt, std::ostream *out)
{
    *out << attempt.name;
}

class RejectedEntries : public LoginViewTest, public testing::WithParamInterface<RejectedAttempt> {};

TEST_P(RejectedEntries, LoadForOneTurnThenBringTheFormBackWithTheTextsAndTheAlert)
{
    const RejectedAttempt &attempt = GetParam();
    if (attempt.signUp)
        switchForms();
    fillLoginForm(attempt.email, attempt.password);
    typeInto(entry(repeatPassword()), attempt.repeatPassword);
    const State form = screen.loginViewState();

    QTest::mouseClick(mainButton(), Qt::LeftButton);
    EXPECT_EQ(screen.ctrl().loginResult(), attempt.result) << "the model has answered at once";
    EXPECT_EQ(screen.loginViewState(), State::loading) << "the answer is acted on one turn later";
    EXPECT_FALSE(mainButton()->isVisible());
    EXPECT_TRUE(child<QWidget>(QStringLiteral("loadingIndicator"))->isVisible());

    ASSERT_TRUE(finishQueuedBlocks());
    EXPECT_EQ(screen.loginViewState(), form);
    EXPECT_EQ(repeatPassword()->isVisible(), attempt.signUp);
    EXPECT_EQ(email()->text(), attempt.email);
    EXPECT_EQ(password()->text(), attempt.password);
    EXPECT_EQ(repeatPassword()->text(), attempt.repeatPassword);
    ASSERT_TRUE(alert()->isVisible());
    EXPECT_EQ(alert()->windowTitle(), QStringLiteral("Message"));
    EXPECT_EQ(alert()->text(), attempt.message);
}

INSTANTIATE_TEST_SUITE_P(
    LoginViewTest, RejectedEntries,
    testing::Values(RejectedAttempt{"LoginWithAnInvalidEmail", false, QStringLiteral("not an address"),
                                    QStringLiteral("secret1"), QString(),
                                    QStringLiteral("Please enter valid email"), Status::logInFalse},
                    RejectedAttempt{"SignUpWithPasswordsThatDiffer", true, QStringLiteral("ann@example.com"),
                                    QStringLiteral("secret1"), QStringLiteral("secret2"),
                                    QStringLiteral("Passwords are not the same"), Status::signUpFalse}),
    [](const testing::TestParamInfo<RejectedAttempt> &info) { return std::string(info.param.name); });

TEST_F(LoginViewTest, TheAlertsOKEmptiesTheMessageThenTheAlertCloses)
{
    fillLoginForm(QStringLiteral("ann@example.com"), QStringLiteral("short"));
    pressReturn();
    ASSERT_TRUE(finishQueuedBlocks());
    ASSERT_TRUE(alert()->isVisible());
    EXPECT_EQ(alert()->text(), QStringLiteral("Password should be 6 chars at least"));
    EXPECT_TRUE(alert()->grab().save(QStringLiteral(MORVANE_TEST_TMP "/login-alert.png")));

    QStringList writes;
    QObject::connect(&screen.ctrl(), &LoginController::loginErrorMsgChanged, &screen,
            [&writes](const QString &message) { writes << QStringLiteral("message=") + message; });
    QObject::connect(&screen.ctrl(), &LoginController::loginErrorChanged, &screen,
            [&writes](bool error) { writes << QStringLiteral("error=%1").arg(error); });
    dismissAlert();
    EXPECT_EQ(writes, (QStringList{QStringLiteral("message="), QStringLiteral("error=0")}));
    EXPECT_FALSE(alert()->isVisible());
    EXPECT_EQ(screen.loginViewState(), State::logIn);
}

TEST_F(LoginViewTest, TwoFailedAttemptsInARowEachBringTheFormBack)
{
    fillLoginForm(QStringLiteral("ann@example.com"), QStringLiteral("short"));
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        pressReturn();
        EXPECT_EQ(screen.loginViewState(), State::loading);
        ASSERT_TRUE(finishQueuedBlocks());
        EXPECT_EQ(screen.loginViewState(), State::logIn);
        EXPECT_TRUE(mainButton()->isVisible());
        dismissAlert();
    }
}

TEST_F(LoginViewTest, ReturnPressesTheMainButtonOfEachFormAndNothingWhileLoading)
{
    ClientLoopbackService service;
    service.setReply("/api/auth/login/email", ScriptedReply::silence());
    switchForms();
    fillLoginForm(QStringLiteral("ann@example.com"), QStringLiteral("short"));
    QTest::keyClick(entry(password()), Qt::Key_Return);
    EXPECT_EQ(screen.ctrl().loginResult(), Status::signUpFalse) << "Return in the sign-up form signs up";
    ASSERT_TRUE(finishQueuedBlocks());
    EXPECT_EQ(screen.loginViewState(), State::signUp);
    dismissAlert();

    switchForms();
    entry(password())->setText(QStringLiteral("secret1"));
    QTest::keyClick(entry(password()), Qt::Key_Enter);
    EXPECT_EQ(screen.loginViewState(), State::loading) << "Enter in the login form logs in";
    ASSERT_TRUE(service.waitForRequests(1));

    // Were Return to reach the hidden button now, this address would be refused at once.
    email()->setText(QStringLiteral("not an address"));
    QSignalSpy results(&screen.ctrl(), &LoginController::loginResultChanged);
    QTest::keyClick(&screen, Qt::Key_Return);
    EXPECT_TRUE(results.isEmpty());
    EXPECT_EQ(screen.loginViewState(), State::loading);
}

TEST_F(LoginViewTest, TheSwitchLineChangesTheFormAndKeepsEveryTypedText)
{
    fillLoginForm(QStringLiteral("ann@example.com"), QStringLiteral("secret1"));
    switchForms();
    EXPECT_EQ(screen.loginViewState(), State::signUp);
    EXPECT_TRUE(repeatPassword()->isVisible());
    EXPECT_EQ(mainButton()->text(), QStringLiteral("Sign Up"));
    EXPECT_EQ(child<QLabel>(QStringLiteral("switchPrompt"))->text(),
              QStringLiteral("If you already have an account, "));
    EXPECT_EQ(switchButton()->text(), QStringLiteral("Log In"));
    EXPECT_EQ(entry(repeatPassword())->placeholderText(), QStringLiteral("Repeat Password"));
    typeInto(entry(repeatPassword()), QStringLiteral("secret2"));
    saveScreenshot(QStringLiteral("signup-screen"));

    switchForms();
    EXPECT_EQ(screen.loginViewState(), State::logIn);
    EXPECT_FALSE(repeatPassword()->isVisible());
    EXPECT_EQ(mainButton()->text(), QStringLiteral("Login"));
    switchForms();
    EXPECT_EQ(email()->text(), QStringLiteral("ann@example.com"));
    EXPECT_EQ(password()->text(), QStringLiteral("secret1"));
    EXPECT_EQ(repeatPassword()->text(), QStringLiteral("secret2")) << "the hidden repeat field kept its text";
}

TEST_F(LoginViewTest, EachEyeButtonSwitchesOnlyItsOwnField)
{
    switchForms();
    PasswordField *fields[] = {password(), repeatPassword()};
    for (PasswordField *field : fields) {
        EXPECT_TRUE(field->isSecure());
        EXPECT_EQ(field->eyeSymbolName(), QStringLiteral("eye.fill"));
        EXPECT_EQ(entry(field)->echoMode(), QLineEdit::Password);
    }

    QToolButton *eye = child<QToolButton>(QStringLiteral("eyeButton"), password());
    typeInto(entry(password()), QStringLiteral("sec"));
    QTest::mouseClick(eye, Qt::LeftButton);
    EXPECT_EQ(entry(password())->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(password()->eyeSymbolName(), QStringLiteral("eye.slash.fill"));
    EXPECT_EQ(entry(repeatPassword())->echoMode(), QLineEdit::Password) << "the other field keeps its mode";
    typeInto(entry(password()), QStringLiteral("ret"));
    EXPECT_EQ(password()->text(), QStringLiteral("secret")) << "both modes edit one text";

    QTest::mouseClick(eye, Qt::LeftButton);
    EXPECT_EQ(entry(password())->echoMode(), QLineEdit::Password);
    EXPECT_EQ(password()->eyeSymbolName(), QStringLiteral("eye.fill"));
    EXPECT_EQ(password()->text(), QStringLiteral("secret"));
}

TEST_F(LoginViewTest, FieldsHideTheirTextAgainWhenTheyStartAfresh)
{
    switchForms();
    QTest::mouseClick(child<QToolButton>(QStringLiteral("eyeButton"), password()), Qt::LeftButton);
    QTest::mouseClick(child<QToolButton>(QStringLiteral("eyeButton"), repeatPassword()), Qt::LeftButton);
    switchForms();
    EXPECT_FALSE(password()->isSecure()) << "the password field stayed on screen";
    switchForms();
    EXPECT_TRUE(repeatPassword()->isSecure()) << "the repeat field was added again";

    QTest::mouseClick(child<QToolButton>(QStringLiteral("eyeButton"), repeatPassword()), Qt::LeftButton);
    QTest::mouseClick(mainButton(), Qt::LeftButton); // refused: no address
    ASSERT_TRUE(finishQueuedBlocks());
    EXPECT_EQ(screen.loginViewState(), State::signUp);
    EXPECT_TRUE(password()->isSecure()) << "the form came back after loading";
    EXPECT_TRUE(repeatPassword()->isSecure());
}

TEST_F(LoginViewTest, ForgetPasswordOpensTheResetPageAndLeavesTheForm)
{
    test::OpenedURLs opened;
    fillLoginForm(QStringLiteral("ann@example.com"), QStringLiteral("secret1"));
    QTest::mouseClick(child<LinkButton>(QStringLiteral("forgetPasswordButton")), Qt::LeftButton);
    EXPECT_EQ(opened.urls(), QList<QUrl>{QUrl(QStringLiteral("https://" MORVANE_WEB_HOST "/reset_password"))});
    EXPECT_EQ(screen.loginViewState(), State::logIn);
    EXPECT_EQ(email()->text(), QStringLiteral("ann@example.com"));
    EXPECT_EQ(password()->text(), QStringLiteral("secret1"));
}

TEST_F(LoginViewTest, KeepLoggedInChangesNothingElse)
{
    QTest::mouseClick(child<QCheckBox>(QStringLiteral("keepLoggedInCheckbox")), Qt::LeftButton);
    EXPECT_TRUE(child<QCheckBox>(QStringLiteral("keepLoggedInCheckbox"))->isChecked());
    EXPECT_EQ(screen.loginViewState(), State::logIn);
    EXPECT_EQ(screen.ctrl().loginResult(), Status::none);
    EXPECT_FALSE(Preferences::email().has_value());
}

TEST_F(LoginViewTest, ASuccessfulLoginSetsTheProgramStateFirstThenShowsTheLoginForm)
{
    ClientLoopbackService service;
    service.setReply("/api/auth/login/email", ScriptedReply::json(R"({"access_token":"tok-1"})"));
    QList<State> screenStateWhenLoggedIn;
    QObject::connect(&vm, &ContentViewModel::stateChanged, &screen,
            [&](ProgramState) { screenStateWhenLoggedIn << screen.loginViewState(); });

    fillLoginForm(QStringLiteral("ann@example.com"), QStringLiteral("secret1"));
    pressReturn();
    ASSERT_TRUE(QTest::qWaitFor([&] { return vm.state() == ProgramState::loggedIn; }, 5000));
    EXPECT_EQ(screenStateWhenLoggedIn, QList<State>{State::loading});
    EXPECT_EQ(screen.loginViewState(), State::logIn);
}

TEST_F(LoginViewTest, ASuccessfulSignUpSetsTheProgramStateAndStaysLoading)
{
    ClientLoopbackService service;
    service.setReply("/api/auth/email", ScriptedReply::json(R"({"access_token":"tok-2"})"));
    switchForms();
    fillLoginForm(QStringLiteral("ann@example.com"), QStringLiteral("secret1"));
    typeInto(entry(repeatPassword()), QStringLiteral("secret1"));
    pressReturn();
    ASSERT_TRUE(QTest::qWaitFor([&] { return vm.state() == ProgramState::loggedIn; }, 5000));
    ASSERT_TRUE(finishQueuedBlocks());
    EXPECT_EQ(screen.loginViewState(), State::loading);
    EXPECT_EQ(Preferences::token(), QStringLiteral("tok-2"));
}

} // namespace

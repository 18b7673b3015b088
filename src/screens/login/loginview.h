#pragma once

#include "service/status.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QMessageBox;
class QStackedWidget;

namespace morvane {

class ContentViewModel;
class FieldFrame;
class LinkButton;
class LoginController;
class PasswordField;
class PrimaryButton;

// The screen of a user who is not logged in: the login form, the sign-up form, or a progress
// indicator while an attempt runs. The typed texts live here and reach the login model only as
// the arguments of an attempt; the model's result decides where the screen goes next, one
// main-queue turn after it is published.
class LoginView : public QWidget {
    Q_OBJECT
public:
    enum class LoginViewState { loading, logIn, signUp };
    Q_ENUM(LoginViewState)

    // `vm` is the root view's model, which a successful attempt switches to the main screen.
    explicit LoginView(ContentViewModel &vm, QWidget *parent = nullptr);

    LoginViewState loginViewState() const { return m_loginViewState; }
    LoginController &ctrl() { return *m_ctrl; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *makeFormColumn();
    QWidget *makeLoadingView();
    QWidget *makeForm();
    QWidget *makeSideBar();
    void makeAlert();

    void setLoginViewState(LoginViewState state);
    void mainButtonPressed();
    void forgetPassword();
    void loginResultDelivered(Status result);
    // The switch line takes the width of its longer wording, so the column keeps its width
    // when the form switches.
    void reserveSwitchLineWidth();
    void showSwitchLine(bool signingUp);
    void refresh();
    void refreshAlert();

    ContentViewModel &m_vm;
    LoginController *m_ctrl;
    LoginViewState m_loginViewState = LoginViewState::logIn;

    QWidget *m_loadingView = nullptr;
    QWidget *m_form = nullptr;
    QStackedWidget *m_formOrLoading = nullptr;
    QLineEdit *m_emailField = nullptr;
    PasswordField *m_passwordField = nullptr;
    PasswordField *m_repeatPasswordField = nullptr;
    FieldFrame *m_repeatPasswordRow = nullptr;
    PrimaryButton *m_mainButton = nullptr;
    QLabel *m_switchPrompt = nullptr;
    LinkButton *m_switchButton = nullptr;
    QWidget *m_switchLine = nullptr;
    QWidget *m_sideBar = nullptr;
    QMessageBox *m_alert = nullptr;
};

} // namespace morvane

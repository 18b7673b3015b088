#include "screens/login/loginview.h"

#include "platform/dispatch/mainqueue.h"
#include "platform/observable/subscribe.h"
#include "platform/url/openurl.h"
#include "platform/window/windows.h"
#include "screens/assetcatalog.h"
#include "screens/controls/assetimageview.h"
#include "screens/contentviewmodel.h"
#include "screens/controls/defaultaction.h"
#include "screens/controls/fieldframe.h"
#include "screens/login/lightappearance.h"
#include "screens/login/linkbutton.h"
#include "screens/login/passwordfield.h"
#include "screens/controls/primarybutton.h"
#include "screens/standardstyle.h"
#include "service/logincontroller.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace morvane {

namespace {

constexpr int formSidePadding = 50;
constexpr int logoExtent = 128;
constexpr int productNamePadding = 10;
constexpr int productNamePixelSize = 26;
constexpr int switchLinePadding = 10;
// What the window shows below its menu bar, as the shell opens it.
constexpr QSize windowContentSize(800, 500);

void setBackgroundColor(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

QLabel *makeText(const QString &text, const QColor &color)
{
    auto *label = new QLabel(text);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

} // namespace

LoginView::LoginView(ContentViewModel &vm, QWidget *parent)
    : QWidget(parent), m_vm(vm), m_ctrl(new LoginController(this))
{
    setObjectName(QStringLiteral("loginView"));
    applyLightAppearance(this);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addStretch(1);
    layout->addWidget(makeFormColumn(), 1);
    layout->addWidget(makeSideBar(), 1);
    makeAlert();

    connect(m_ctrl, &LoginController::changed, this, &LoginView::refresh);
    // Each result, the current one first, is acted on one turn later with the value it carried:
    // by then the action that caused it has returned, so the screen has passed through loading.
    subscribe(m_ctrl, &LoginController::loginResultChanged, &LoginController::loginResult, this,
              [screen = QPointer<LoginView>(this)](Status result) {
                  mainQueueAsync([screen, result] {
                      if (screen)
                          screen->loginResultDelivered(result);
                  });
              });
    refresh();
}

QWidget *LoginView::makeFormColumn()
{
    auto *column = new QWidget;
    column->setObjectName(QStringLiteral("formColumn"));
    setBackgroundColor(column, StandardColors::white);

    auto *logo = new AssetImageView(QStringLiteral("logo"));
    logo->setObjectName(QStringLiteral("logo"));
    logo->setFixedSize(logoExtent, logoExtent);

    auto *productName = makeText(tr("Morvane"), StandardColors::black);
    QFont font = productName->font();
    font.setPixelSize(productNamePixelSize);
    font.setWeight(QFont::ExtraBold);
    productName->setFont(font);
    productName->setContentsMargins(0, productNamePadding, 0, productNamePadding);

    m_loadingView = makeLoadingView();
    m_form = makeForm();
    // One place for the form and the progress indicator, as large as the larger of them: the
    // window and the column keep their size when an attempt starts or ends.
    m_formOrLoading = new QStackedWidget;
    m_formOrLoading->addWidget(m_form);
    m_formOrLoading->addWidget(m_loadingView);

    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(formSidePadding, 0, formSidePadding, 0);
    layout->setSpacing(StandardMetrics::spacing);
    layout->addStretch(1);
    layout->addWidget(logo, 0, Qt::AlignHCenter);
    layout->addWidget(productName, 0, Qt::AlignHCenter);
    layout->addWidget(m_formOrLoading);
    layout->addStretch(1);
    return column;
}

QWidget *LoginView::makeLoadingView()
{
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("loadingView"));
    auto *indicator = new QProgressBar;
    indicator->setObjectName(QStringLiteral("loadingIndicator"));
    indicator->setRange(0, 0);
    indicator->setTextVisible(false);

    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(StandardMetrics::spacing);
    layout->addStretch(1);
    layout->addWidget(indicator);
    layout->addWidget(makeText(tr("Loading\u2026"), StandardColors::black), 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return view;
}

QWidget *LoginView::makeForm()
{
    auto *form = new QWidget;
    form->setObjectName(QStringLiteral("form"));

    m_emailField = new QLineEdit;
    m_emailField->setObjectName(QStringLiteral("emailField"));
    m_emailField->setPlaceholderText(tr("Email"));
    m_emailField->setFrame(false);
    // The password labels are shown as given, not translated.
    m_passwordField = new PasswordField(QStringLiteral("Password"));
    m_passwordField->setObjectName(QStringLiteral("passwordField"));
    m_passwordField->entry()->setFrame(false);
    m_repeatPasswordField = new PasswordField(QStringLiteral("Repeat Password"));
    m_repeatPasswordField->setObjectName(QStringLiteral("repeatPasswordField"));
    m_repeatPasswordField->entry()->setFrame(false);
    m_repeatPasswordRow = new FieldFrame(m_repeatPasswordField, StandardMetrics::padding);

    // Nothing reads the checkbox: logging in keeps the account either way.
    auto *keepLoggedInCheckbox = new QCheckBox;
    keepLoggedInCheckbox->setObjectName(QStringLiteral("keepLoggedInCheckbox"));
    auto *forgetPasswordButton = new LinkButton(tr("Forget Password"), StandardColors::black, StandardColors::black);
    forgetPasswordButton->setObjectName(QStringLiteral("forgetPasswordButton"));
    connect(forgetPasswordButton, &LinkButton::clicked, this, &LoginView::forgetPassword);
    auto *checkboxRow = new QHBoxLayout;
    checkboxRow->setSpacing(StandardMetrics::spacing);
    checkboxRow->addWidget(keepLoggedInCheckbox);
    checkboxRow->addWidget(makeText(tr("Keep Logged In"), StandardColors::black));
    checkboxRow->addStretch(1);
    checkboxRow->addWidget(forgetPasswordButton);

    m_mainButton = new PrimaryButton(tr("Login"), QStringLiteral("arrow.right"));
    m_mainButton->setObjectName(QStringLiteral("mainButton"));
    connect(m_mainButton, &PrimaryButton::clicked, this, &LoginView::mainButtonPressed);
    makeDefaultAction(m_mainButton);

    m_switchPrompt = makeText({}, StandardColors::gray);
    m_switchPrompt->setObjectName(QStringLiteral("switchPrompt"));
    m_switchButton = new LinkButton({}, StandardColors::blue, StandardColors::black);
    m_switchButton->setObjectName(QStringLiteral("switchButton"));
    connect(m_switchButton, &LinkButton::clicked, this, [this] {
        setLoginViewState(m_loginViewState == LoginViewState::signUp ? LoginViewState::logIn
                                                                     : LoginViewState::signUp);
    });
    m_switchLine = new QWidget;
    auto *switchLine = new QHBoxLayout(m_switchLine);
    switchLine->setContentsMargins(0, 0, 0, 0);
    switchLine->setSpacing(StandardMetrics::spacing);
    switchLine->addStretch(1);
    switchLine->addWidget(m_switchPrompt);
    switchLine->addWidget(m_switchButton);
    switchLine->addStretch(1);

    auto *layout = new QVBoxLayout(form);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(StandardMetrics::spacing);
    layout->addWidget(new FieldFrame(m_emailField, 0));
    layout->addWidget(new FieldFrame(m_passwordField, StandardMetrics::padding));
    layout->addWidget(m_repeatPasswordRow);
    layout->addLayout(checkboxRow);
    layout->addSpacing(StandardMetrics::padding);
    layout->addWidget(m_mainButton);
    layout->addSpacing(switchLinePadding);
    layout->addWidget(m_switchLine);
    reserveSwitchLineWidth();
    return form;
}

QWidget *LoginView::makeSideBar()
{
    m_sideBar = new QWidget;
    m_sideBar->setObjectName(QStringLiteral("sideBar"));
    setBackgroundColor(m_sideBar, AssetCatalog::color(QStringLiteral("rightBarColor")));
    auto *logo = new AssetImageView(QStringLiteral("rightBarLogo"));
    logo->setObjectName(QStringLiteral("rightBarLogo"));
    logo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto *layout = new QVBoxLayout(m_sideBar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(logo);
    return m_sideBar;
}

void LoginView::makeAlert()
{
    // A child of the screen itself, so it takes the screen's light appearance.
    m_alert = new QMessageBox(this);
    m_alert->setObjectName(QStringLiteral("loginErrorAlert"));
    m_alert->setWindowTitle(tr("Message"));
    // The message may be the service's.
    m_alert->setTextFormat(Qt::PlainText);
    QPushButton *ok = m_alert->addButton(tr("OK"), QMessageBox::DestructiveRole);
    ok->setObjectName(QStringLiteral("alertOkButton"));
    m_alert->setDefaultButton(ok);
    // The button empties the message first; closing the alert, however it closes, then lowers the flag.
    connect(m_alert, &QMessageBox::buttonClicked, this, [this] { m_ctrl->setLoginErrorMsg(QString()); });
    connect(m_alert, &QMessageBox::finished, this, [this] { m_ctrl->setLoginError(false); });
}

void LoginView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A window coming back from the desktop's minimised state is no new appearance of the screen.
    if (event->spontaneous())
        return;
    mainQueueAsync([] {
        if (QWidget *window = mainWindow())
            setContentSizeKeepingBottomLeft(window, windowContentSize);
    });
}

void LoginView::setLoginViewState(LoginViewState state)
{
    const LoginViewState previous = m_loginViewState;
    m_loginViewState = state;
    // The entries are made anew when the form comes back after loading, and the repeat entry
    // each time it is added again: both start hiding their text.
    if (previous == LoginViewState::loading && state != LoginViewState::loading)
        m_passwordField->startAfresh();
    if (previous != LoginViewState::signUp && state == LoginViewState::signUp)
        m_repeatPasswordField->startAfresh();
    refresh();
}

void LoginView::mainButtonPressed()
{
    // The texts go as typed: checking them is the login model's job.
    const bool signingUp = m_loginViewState == LoginViewState::signUp;
    setLoginViewState(LoginViewState::loading);
    if (signingUp)
        m_ctrl->signupPressed(m_emailField->text(), m_passwordField->text(), m_repeatPasswordField->text());
    else
        m_ctrl->loginPressed(m_emailField->text(), m_passwordField->text());
}

void LoginView::forgetPassword()
{
    openURL(QUrl(QStringLiteral("https://" MORVANE_WEB_HOST "/reset_password")));
}

void LoginView::loginResultDelivered(Status result)
{
    switch (result) {
    case Status::none:
    case Status::logInFalse:
        setLoginViewState(LoginViewState::logIn);
        break;
    case Status::logInTrue:
        m_vm.setState(ContentViewModel::ProgramState::loggedIn);
        setLoginViewState(LoginViewState::logIn);
        break;
    case Status::signUpTrue:
        // The screen stays in loading until the root view removes it.
        m_vm.setState(ContentViewModel::ProgramState::loggedIn);
        break;
    case Status::signUpFalse:
        setLoginViewState(LoginViewState::signUp);
        break;
    }
}

void LoginView::reserveSwitchLineWidth()
{
    int widest = 0;
    for (const bool signingUp : {false, true}) {
        showSwitchLine(signingUp);
        widest = std::max(widest, m_switchLine->minimumSizeHint().width());
    }
    m_switchLine->setMinimumWidth(widest);
}

void LoginView::showSwitchLine(bool signingUp)
{
    m_switchPrompt->setText(signingUp ? tr("If you already have an account, ") : tr("Don't have account yet?"));
    m_switchButton->setText(signingUp ? tr("Log In") : tr("Sign Up"));
}

void LoginView::refresh()
{
    if (m_loginViewState == LoginViewState::loading) {
        // The hidden form keeps its rows, so the column keeps its height while loading.
        m_formOrLoading->setCurrentWidget(m_loadingView);
    } else {
        const bool signingUp = m_loginViewState == LoginViewState::signUp;
        m_repeatPasswordRow->setVisible(signingUp);
        m_mainButton->setText(signingUp ? tr("Sign Up") : tr("Login"));
        showSwitchLine(signingUp);
        m_formOrLoading->setCurrentWidget(m_form);
    }
    refreshAlert();
}

void LoginView::refreshAlert()
{
    const bool presented = m_alert->isVisible();
    if (m_ctrl->loginError() && !presented) {
        // The message is taken when the alert opens, as it reads then.
        m_alert->setText(m_ctrl->loginErrorMsg());
        m_alert->open();
    } else if (!m_ctrl->loginError() && presented) {
        m_alert->hide();
    }
}

} // namespace morvane

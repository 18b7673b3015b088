#include "service/logincontroller.h"

#include "platform/observable/publish.h"

#include "platform/dispatch/mainqueue.h"
#include "platform/output/diagnostics.h"
#include "service/preferences.h"

#include <QPointer>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

namespace morvane {

const QString LoginController::emailPattern = QStringLiteral(R"pattern((?:[\p{L}0-9!#$%\&'*+/=?\^_`{|}~-]+(?:\.[\p{L}0-9!#$%\&'*+/=?\^_`{|}~-]+)*|"(?:[\x01-\x08\x0b\x0c\x0e-\x1f\x21\x23-\x5b\x5d-\x7f]|\\[\x01-\x09\x0b\x0c\x0e-\x7f])*")@(?:(?:[\p{L}0-9](?:[a-z0-9-]*[\p{L}0-9])?\.)+[\p{L}0-9](?:[\p{L}0-9-]*[\p{L}0-9])?|\[(?:(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\.){3}(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?|[\p{L}0-9-]*[\p{L}0-9]:(?:[\x01-\x08\x0b\x0c\x0e-\x1f\x21-\x5a\x53-\x7f]|\\[\x01-\x09\x0b\x0c\x0e-\x7f])+)\]))pattern");

namespace {

const QString unknownErrorMessage = QStringLiteral("Unknown Error");
constexpr qsizetype shortestPassword = 6;

// In the text of an address literal the pattern lets a backslash stand both for itself and for
// the start of an escape pair, so a long run of backslashes that ends badly makes the matcher try
// exponentially many ways to split it. Every escape pair whose second character is admitted on
// its own is just two admitted characters (the backslash is admitted too); only the escapes of a
// tab or a space, the two characters the plain set leaves out, add anything. Matching only those
// escapes accepts exactly the same texts, in linear time.
const QString ambiguousLiteralText =
    QStringLiteral(R"pattern((?:[\x01-\x08\x0b\x0c\x0e-\x1f\x21-\x5a\x53-\x7f]|\\[\x01-\x09\x0b\x0c\x0e-\x7f])+)pattern");
const QString linearLiteralText =
    QStringLiteral(R"pattern((?:[\x01-\x08\x0b\x0c\x0e-\x1f\x21-\x5a\x53-\x7f]|\\[\x09\x20])+)pattern");

const QRegularExpression &emailExpression()
{
    static const QRegularExpression expression = [] {
        QString pattern = LoginController::emailPattern;
        Q_ASSERT(pattern.count(ambiguousLiteralText) == 1);
        pattern.replace(ambiguousLiteralText, linearLiteralText);
        // A match of the whole text, case-sensitive; \p{L} takes letters of every script.
        QRegularExpression compiled(QRegularExpression::anchoredPattern(pattern));
        compiled.optimize();
        return compiled;
    }();
    return expression;
}

// Characters as the user sees them: "é" typed as e and a combining accent is one, and so is an emoji.
qsizetype userVisibleLength(const QString &text)
{
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype length = 0;
    while (graphemes.toNextBoundary() != -1)
        ++length;
    return length;
}

// A reply without "errors" is a success, whatever else it holds (an array reply included).
bool isSuccess(const JSON &reply)
{
    return !reply[Client::Keys::errors].exists();
}

QString failureMessage(const std::optional<Error> &error, const std::optional<JSON> &reply)
{
    if (!reply)
        return error ? error->localizedDescription() : unknownErrorMessage;
    return (*reply)[Client::Keys::message].string().value_or(unknownErrorMessage);
}

void storeCredentials(const QString &token, const QString &email, const QString &password)
{
    Preferences::setToken(token);
    Preferences::setEmail(email);
    Preferences::setPassword(password);
}

} // namespace

LoginController::LoginController(QObject *parent)
    : QObject(parent)
{
    printLine(QStringLiteral("LoginController init"));
}

void LoginController::setEmail(const QString &email)
{
    publish(this, m_email, email, &LoginController::emailChanged);
}

void LoginController::setPassword(const QString &password)
{
    publish(this, m_password, password, &LoginController::passwordChanged);
}

void LoginController::setRepeatPassword(const QString &repeatPassword)
{
    publish(this, m_repeatPassword, repeatPassword, &LoginController::repeatPasswordChanged);
}

void LoginController::setLoginError(bool loginError)
{
    publish(this, m_loginError, loginError, &LoginController::loginErrorChanged);
}

void LoginController::toggleLoginError()
{
    setLoginError(!m_loginError);
}

void LoginController::setLoginErrorMsg(const QString &loginErrorMsg)
{
    publish(this, m_loginErrorMsg, loginErrorMsg, &LoginController::loginErrorMsgChanged);
}

void LoginController::setLoginResult(Status loginResult)
{
    publish(this, m_loginResult, loginResult, &LoginController::loginResultChanged);
}

bool LoginController::isValidEmailAddr(const QString &strToValidate)
{
    return emailExpression().match(strToValidate).hasMatch();
}

void LoginController::startup()
{
    const std::optional<QString> email = Preferences::email();
    if (!email)
        return;
    // Without a stored password the attempt could only fail, with an alert the user never asked for.
    const std::optional<QString> password = Preferences::password();
    if (!password)
        return;
    loginPressed(*email, *password);
}

void LoginController::loginPressed(const QString &email, const QString &password)
{
    if (!acceptsEntries(email, password, Status::logInFalse))
        return;
    Client::shared().loginWithEmail(email, password,
                                    replyHandler(email, password, Status::logInTrue, Status::logInFalse));
}

void LoginController::signupPressed(const QString &email, const QString &password, const QString &repeatPassword)
{
    if (!acceptsEntries(email, password, Status::signUpFalse))
        return;
    if (repeatPassword != password) {
        fail(QStringLiteral("Passwords are not the same"), Status::signUpFalse);
        return;
    }
    Client::shared().associateUser(email, password, Preferences::uid(),
                                   replyHandler(email, password, Status::signUpTrue, Status::signUpFalse));
}

bool LoginController::acceptsEntries(const QString &email, const QString &password, Status failed)
{
    if (!isValidEmailAddr(email)) {
        fail(QStringLiteral("Please enter valid email"), failed);
        return false;
    }
    if (userVisibleLength(password) < shortestPassword) {
        fail(QStringLiteral("Password should be 6 chars at least"), failed);
        return false;
    }
    return true;
}

void LoginController::fail(const QString &message, Status failed)
{
    setLoginErrorMsg(message);
    setLoginError(true);
    setLoginResult(failed);
}

Client::JSONCompletion LoginController::replyHandler(const QString &email, const QString &password,
                                                     Status succeeded, Status failed)
{
    // The attempt was made on the user's behalf: its credentials are kept even when the screen
    // that asked is gone by the time the service answers; only the fields go with the object.
    QPointer<LoginController> controller(this);
    return [=](std::optional<Error> error, std::optional<JSON> reply) {
        mainQueueAsync([=] {
            if (reply && isSuccess(*reply)) {
                storeCredentials((*reply)[Client::Keys::accesToken].stringValue(), email, password);
                if (controller)
                    controller->setLoginResult(succeeded);
                return;
            }
            if (controller)
                controller->fail(failureMessage(error, reply), failed);
        });
    };
}

} // namespace morvane

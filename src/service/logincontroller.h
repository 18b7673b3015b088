#pragma once

#include "service/client.h"
#include "service/status.h"

#include <QObject>
#include <QString>

namespace morvane {

// The model behind the login screen: the form's texts and the outcome of the last attempt, each
// published. It checks the entries before anything is sent, logs in or signs up with the
// service and, on success, keeps the account's token, e-mail and password in the keychain.
// A failure always sets the message, then the flag, then the result, so whoever watches the
// result finds the other two in place.
class LoginController final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(QString repeatPassword READ repeatPassword WRITE setRepeatPassword NOTIFY repeatPasswordChanged)
    Q_PROPERTY(bool loginError READ loginError WRITE setLoginError NOTIFY loginErrorChanged)
    Q_PROPERTY(QString loginErrorMsg READ loginErrorMsg WRITE setLoginErrorMsg NOTIFY loginErrorMsgChanged)
    Q_PROPERTY(morvane::Status loginResult READ loginResult WRITE setLoginResult NOTIFY loginResultChanged)

public:
    // The e-mail address pattern as written (448 characters), matched against the whole text.
    static const QString emailPattern;

    explicit LoginController(QObject *parent = nullptr);

    const QString &email() const { return m_email; }
    void setEmail(const QString &email);
    const QString &password() const { return m_password; }
    void setPassword(const QString &password);
    const QString &repeatPassword() const { return m_repeatPassword; }
    void setRepeatPassword(const QString &repeatPassword);
    bool loginError() const { return m_loginError; }
    void setLoginError(bool loginError);
    void toggleLoginError();
    const QString &loginErrorMsg() const { return m_loginErrorMsg; }
    void setLoginErrorMsg(const QString &loginErrorMsg);
    Status loginResult() const { return m_loginResult; }
    void setLoginResult(Status loginResult);

    // True when the whole text is an address of `emailPattern`.
    static bool isValidEmailAddr(const QString &strToValidate);

    // Logs in with the stored e-mail and password, when both are stored.
    void startup();
    // Each checks its entries, then asks the service; the outcome arrives later in the fields.
    // The texts are taken as given; the form fields of this object are neither read nor written.
    void loginPressed(const QString &email, const QString &password);
    void signupPressed(const QString &email, const QString &password, const QString &repeatPassword);

signals:
    void emailChanged(const QString &email);
    void passwordChanged(const QString &password);
    void repeatPasswordChanged(const QString &repeatPassword);
    void loginErrorChanged(bool loginError);
    void loginErrorMsgChanged(const QString &loginErrorMsg);
    void loginResultChanged(morvane::Status loginResult);
    void changed();

private:
    // Reports the first entry that cannot be sent as `failed`; true when all can.
    bool acceptsEntries(const QString &email, const QString &password, Status failed);
    void fail(const QString &message, Status failed);
    // What to do with the service's answer, one main-queue turn after the client hands it over.
    Client::JSONCompletion replyHandler(const QString &email, const QString &password, Status succeeded,
                                        Status failed);

    QString m_email;
    QString m_password;
    QString m_repeatPassword;
    bool m_loginError = false;
    QString m_loginErrorMsg = QStringLiteral("NotLoggedIn");
    Status m_loginResult = Status::none;
};

} // namespace morvane

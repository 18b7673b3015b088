#pragma once

#include "platform/error/error.h"
#include "platform/json/json.h"

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace morvane {

// The program's one door to the service's HTTPS JSON API. Each operation returns at once; its
// completion runs later on the main thread, exactly once, except for a JSON-form GET that the
// service answers with the logged-out code.
class Client final : public QObject {
    Q_OBJECT

public:
    using Headers = QMap<QString, QString>;
    using Parameters = QMap<QString, QString>; // the order of the form's parts carries no meaning

    using JSONCompletion = std::function<void(std::optional<Error> error, std::optional<JSON> json)>;
    using JSONAndDataCompletion =
        std::function<void(std::optional<Error> error, std::optional<JSON> json, std::optional<QByteArray> data)>;
    using JSONAndStatusCompletion =
        std::function<void(std::optional<Error> error, std::optional<JSON> json, std::optional<qint64> status)>;

    static Client &shared();

    // The API's names for request fields and reply members.
    struct Keys {
        Keys() = delete;
        static inline const QString id = QStringLiteral("id");
        static inline const QString uid = QStringLiteral("uid");
        static inline const QString uidPassword = QStringLiteral("uid_password");
        static inline const QString name = QStringLiteral("name");
        static inline const QString email = QStringLiteral("email");
        static inline const QString emailPassword = QStringLiteral("email_password");
        static inline const QString code = QStringLiteral("code");
        static inline const QString errors = QStringLiteral("errors");
        static inline const QString message = QStringLiteral("message");
        static inline const QString regionName = QStringLiteral("region_name");
        static inline const QString countryName = QStringLiteral("country_name");
        static inline const QString isAlive = QStringLiteral("is_alive");
        static inline const QString countryCode = QStringLiteral("country_code");
        static inline const QString serverDomain = QStringLiteral("server_domain");
        static inline const QString accesToken = QStringLiteral("access_token");
        static inline const QString planId = QStringLiteral("plan_id");
        static inline const QString isSubscription = QStringLiteral("is_subscription");
        static inline const QString receipt = QStringLiteral("receipt");
        static inline const QString passwordConfirmation = QStringLiteral("password_confirmation");
        static inline const QString password = QStringLiteral("password");
        static inline const QString radiusLogin = QStringLiteral("radius_login");
        static inline const QString radiusPassword = QStringLiteral("radius_password");
        static inline const QString ca = QStringLiteral("ca");
        static inline const QString cert = QStringLiteral("cert");
        static inline const QString key = QStringLiteral("key");
    };

    // The base endpoint of the API, ending in "/api/": the build setting, unless a test points
    // the client at a service of its own.
    static QString serverPath();
    // For tests only; an empty text returns to the build setting.
    static void overrideServerPath(const QString &path);
    static const QString boundary;

    Headers defaultHeaders() const;
    // The default headers plus the bearer token stored at the moment of the call.
    Headers authHeaders() const;

    void get(const QString &path, bool auth, JSONCompletion completion);
    void getWithData(const QString &path, bool auth, JSONAndDataCompletion completion);
    void post(const QString &path, const Parameters &params, bool auth, JSONCompletion completion);
    // Sends `data` as the standard Base64 text of the one part named `key`.
    void postData(const QString &path, const QString &key, const QByteArray &data, bool auth, JSONCompletion completion);
    void postWithResultCode(const QString &path, const Parameters &params, bool auth, JSONAndStatusCompletion completion);

    // The service's endpoints, each on the base endpoint `serverPath()`.
    void signup(const QString &uid, const QString &password, JSONCompletion completion);
    void associateUser(const QString &email, const QString &password, const QString &uid, JSONCompletion completion);
    void loginWithUid(const QString &uid, const QString &password, JSONCompletion completion);
    void loginWithEmail(const QString &email, const QString &password, JSONCompletion completion);
    void userInformation(JSONAndDataCompletion completion);
    void userIp(JSONAndDataCompletion completion);
    void userPlans(JSONCompletion completion);
    void userCurrentPlan(JSONCompletion completion);
    void userDelete(JSONCompletion completion);
    void userRegions(JSONCompletion completion);
    void userRegionsWithData(JSONAndDataCompletion completion);
    void userBestRegions(JSONCompletion completion);
    void IPSecConfiguration(const QString &prot, JSONCompletion completion);
    void openVPNConfiguration(const QString &prot, JSONCompletion completion);
    void codesApply(const QString &code, const QString &pladId, JSONCompletion completion);
    void receiptValidate(const QString &receipt, bool isSubscription, JSONCompletion completion);
    void resetPassword(const QString &email, JSONCompletion completion);
    void resetPasswordWithEmailCode(const QString &email, const QString &code, JSONCompletion completion);
    void resetPasswordWithEmailPassword(const QString &email, const QString &password, JSONCompletion completion);
    void validateReceipt(const QByteArray &receipt, JSONCompletion completion);
    void redeemCodeByEmail(const QString &email, const QString &code, JSONAndStatusCompletion completion);
    void isTrialPossible(const QString &uid, JSONCompletion completion);

    QNetworkAccessManager &networkAccessManager() { return *m_network; }

private:
    // What came back for one request: a transport error, or an HTTP response's status and body.
    struct Reply {
        std::optional<Error> error;
        std::optional<qint64> status;
        QByteArray body;
    };
    using ReplyHandler = std::function<void(const Reply &reply)>;

    Client();

    void sendGet(const QString &path, bool auth, ReplyHandler handler);
    void sendPost(const QString &path, const QByteArray &body, bool auth, ReplyHandler handler);
    void send(const QByteArray &method, const QString &path, const Headers &headers, const QByteArray &body,
              ReplyHandler handler);
    void deliver(QNetworkReply *networkReply, ReplyHandler handler);

    QNetworkAccessManager *m_network;
};

} // namespace morvane

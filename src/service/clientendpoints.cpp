// The service's endpoints: each names a path, a method, its form fields and whether the bearer
// token goes along, and hands the request to one of the generic operations.
#include "service/client.h"

namespace morvane {

namespace {
QString endpoint(const QString &path)
{
    return Client::serverPath() + path;
}
} // namespace

void Client::signup(const QString &uid, const QString &password, JSONCompletion completion)
{
    post(endpoint(QStringLiteral("auth/signup")), {{QStringLiteral("uid"), uid}, {QStringLiteral("uid_password"), password}},
         false, std::move(completion));
}

void Client::associateUser(const QString &email, const QString &password, const QString &uid, JSONCompletion completion)
{
    post(endpoint(QStringLiteral("auth/email")),
         {{QStringLiteral("email"), email},
          {QStringLiteral("email_password"), password},
          {QStringLiteral("uid"), uid},
          {QStringLiteral("platform"), QStringLiteral("macSA")}},
         false, std::move(completion));
}

void Client::loginWithUid(const QString &uid, const QString &password, JSONCompletion completion)
{
    post(endpoint(QStringLiteral("auth/login/uid")),
         {{QStringLiteral("uid"), uid}, {QStringLiteral("uid_password"), password}}, false, std::move(completion));
}

void Client::loginWithEmail(const QString &email, const QString &password, JSONCompletion completion)
{
    post(endpoint(QStringLiteral("auth/login/email")),
         {{QStringLiteral("email"), email}, {QStringLiteral("email_password"), password}}, false, std::move(completion));
}

void Client::userInformation(JSONAndDataCompletion completion)
{
    getWithData(endpoint(QStringLiteral("users/me")), true, std::move(completion));
}

void Client::userIp(JSONAndDataCompletion completion)
{
    getWithData(endpoint(QStringLiteral("users/me/ip")), true, std::move(completion));
}

void Client::userPlans(JSONCompletion completion)
{
    get(endpoint(QStringLiteral("vpn/plans")), true, std::move(completion));
}

void Client::userCurrentPlan(JSONCompletion completion)
{
    get(endpoint(QStringLiteral("users/me/plan")), true, std::move(completion));
}

void Client::userDelete(JSONCompletion completion)
{
    get(endpoint(QStringLiteral("users/me/delete")), true, std::move(completion));
}

void Client::userRegions(JSONCompletion completion)
{
    get(endpoint(QStringLiteral("users/me/regions")), true, std::move(completion));
}

void Client::userRegionsWithData(JSONAndDataCompletion completion)
{
    getWithData(endpoint(QStringLiteral("users/me/regions")), true, std::move(completion));
}

void Client::userBestRegions(JSONCompletion completion)
{
    get(endpoint(QStringLiteral("users/me/regions/best")), false, std::move(completion));
}

void Client::IPSecConfiguration(const QString &prot, JSONCompletion completion)
{
    get(endpoint(QStringLiteral("config/ipsec/") + prot), true, std::move(completion));
}

void Client::openVPNConfiguration(const QString &prot, JSONCompletion completion)
{
    get(endpoint(QStringLiteral("config/openvpn/") + prot), true, std::move(completion));
}

void Client::codesApply(const QString &code, const QString &pladId, JSONCompletion completion)
{
    post(endpoint(QStringLiteral("codes/apply")), {{QStringLiteral("code"), code}, {QStringLiteral("plan_id"), pladId}},
         false, std::move(completion));
}

void Client::receiptValidate(const QString &receipt, bool isSubscription, JSONCompletion completion)
{
    post(endpoint(QStringLiteral("receipt-validator/itunes")),
         {{QStringLiteral("receipt"), receipt},
          {QStringLiteral("is_subscription"), isSubscription ? QStringLiteral("1") : QStringLiteral("0")}},
         false, std::move(completion));
}

void Client::resetPassword(const QString &email, JSONCompletion completion)
{
    post(endpoint(QStringLiteral("auth/reset-password")), {{QStringLiteral("email"), email}}, false, std::move(completion));
}

void Client::resetPasswordWithEmailCode(const QString &email, const QString &code, JSONCompletion completion)
{
    post(endpoint(QStringLiteral("auth/verify-code")), {{QStringLiteral("email"), email}, {QStringLiteral("code"), code}},
         false, std::move(completion));
}

void Client::resetPasswordWithEmailPassword(const QString &, const QString &password, JSONCompletion completion)
{
    // The account is the token's: the e-mail address is not sent.
    post(endpoint(QStringLiteral("auth/update-password")),
         {{QStringLiteral("password"), password}, {QStringLiteral("password_confirmation"), password}}, true,
         std::move(completion));
}

void Client::validateReceipt(const QByteArray &receipt, JSONCompletion completion)
{
    postData(endpoint(QStringLiteral("receipt-validator/itunes")), QStringLiteral("receipt"), receipt, true,
             std::move(completion));
}

void Client::redeemCodeByEmail(const QString &email, const QString &code, JSONAndStatusCompletion completion)
{
    postWithResultCode(endpoint(QStringLiteral("codes/applyByEmail")),
                       {{QStringLiteral("email"), email}, {QStringLiteral("code"), code}}, false, std::move(completion));
}

void Client::isTrialPossible(const QString &uid, JSONCompletion completion)
{
    post(endpoint(QStringLiteral("users/me/istrialpossible")), {{QStringLiteral("uid"), uid}}, true,
         std::move(completion));
}

} // namespace morvane

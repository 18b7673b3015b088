#include "endpoints.h"

#include "accountbook.h"
#include "regioncatalog.h"
#include "voucherbook.h"

#include <openssl/rand.h>

#include <algorithm>
#include <charconv>
#include <initializer_list>
#include <optional>

namespace morvane::standin {

namespace {

constexpr size_t minimumPasswordLength = 6;
const std::string uidAccountPrefix = "uid:";

// A refusal in the service's manner: the messages of each field, and one text to show.
Answer refusal(int status, const std::string &field, const std::string &message)
{
    return {status, {{"errors", {{field, {message}}}}, {"message", message}}};
}

Answer voucherRefusal(const std::string &code, const std::string &message)
{
    Answer answer = refusal(400, "code", message);
    answer.body["code"] = code;
    return answer;
}

std::string spokenName(std::string field)
{
    std::replace(field.begin(), field.end(), '_', ' ');
    return field;
}

// The first of `names` that the form lacks or leaves empty, as a refusal.
std::optional<Answer> missingField(const Call &call, std::initializer_list<const char *> names)
{
    for (const char *name : names) {
        const auto field = call.form.find(name);
        if (field == call.form.end() || field->second.empty())
            return refusal(422, name, "The " + spokenName(name) + " field is required.");
    }
    return std::nullopt;
}

size_t characterCount(const std::string &utf8)
{
    return size_t(std::count_if(utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xc0) != 0x80; }));
}

std::optional<Answer> shortPassword(const std::string &field, const std::string &password)
{
    if (characterCount(password) >= minimumPasswordLength)
        return std::nullopt;
    return refusal(422, field,
                   "The " + spokenName(field) + " must be at least " + std::to_string(minimumPasswordLength)
                       + " characters.");
}

Answer tokenAnswer(const std::string &token)
{
    return {200, {{"access_token", token}}};
}

std::optional<std::int64_t> decimal(const std::string &text)
{
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::string randomSecret()
{
    static const char alphabet[] = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    unsigned char bytes[20];
    RAND_bytes(bytes, sizeof bytes);
    std::string secret;
    for (unsigned char byte : bytes)
        secret.push_back(alphabet[byte % (sizeof alphabet - 1)]);
    return secret;
}

} // namespace

Answer loggedOut()
{
    return {401, {{"code", "E0112"}, {"message", "The session has ended. Please log in again."}}};
}

Endpoints::Endpoints(AccountBook &accounts, VoucherBook &vouchers, const RegionCatalog &regions)
    : m_accounts(accounts), m_vouchers(vouchers), m_regions(regions)
{
}

std::vector<Endpoint> Endpoints::all()
{
    using Method = Endpoint::Method;
    const auto to = [this](Answer (Endpoints::*answer)(const Call &)) {
        return [this, answer](const Call &call) { return (this->*answer)(call); };
    };
    return {
        {Method::post, "auth/signup", false, to(&Endpoints::signUpWithUid)},
        {Method::post, "auth/email", false, to(&Endpoints::signUpWithEmail)},
        {Method::post, "auth/login/uid", false, to(&Endpoints::logInWithUid)},
        {Method::post, "auth/login/email", false, to(&Endpoints::logInWithEmail)},
        {Method::get, "users/me", true, to(&Endpoints::userInformation)},
        {Method::get, "users/me/ip", true, to(&Endpoints::userAddress)},
        {Method::get, "vpn/plans", true, to(&Endpoints::plans)},
        {Method::get, "users/me/plan", true, to(&Endpoints::currentPlan)},
        {Method::get, "users/me/delete", true, to(&Endpoints::deleteUser)},
        {Method::get, "users/me/regions", true, to(&Endpoints::regionList)},
        {Method::get, "users/me/regions/best", false, to(&Endpoints::bestRegions)},
        {Method::get, "config/ipsec/", true, to(&Endpoints::ipsecConfiguration)},
        {Method::get, "config/openvpn/", true, to(&Endpoints::openVPNConfiguration)},
        {Method::post, "codes/apply", false, to(&Endpoints::applyCode)},
        {Method::post, "codes/applyByEmail", false, to(&Endpoints::applyCodeByEmail)},
        {Method::post, "receipt-validator/itunes", false, to(&Endpoints::validateReceipt)},
        {Method::post, "auth/reset-password", false, to(&Endpoints::requestPasswordReset)},
        {Method::post, "auth/verify-code", false, to(&Endpoints::verifyResetCode)},
        {Method::post, "auth/update-password", true, to(&Endpoints::updatePassword)},
        {Method::post, "users/me/istrialpossible", true, to(&Endpoints::trialEligibility)},
    };
}

Answer Endpoints::signUpWithUid(const Call &call)
{
    if (auto missing = missingField(call, {"uid", "uid_password"}))
        return *missing;
    if (auto refused = shortPassword("uid_password", call.form.at("uid_password")))
        return *refused;
    const auto token = m_accounts.signUp(uidAccountPrefix + call.form.at("uid"), call.form.at("uid_password"));
    if (!token)
        return refusal(422, "uid", "This device already has an account.");
    return tokenAnswer(*token);
}

Answer Endpoints::signUpWithEmail(const Call &call)
{
    if (auto missing = missingField(call, {"email", "email_password", "uid"}))
        return *missing;
    const std::string &email = call.form.at("email");
    if (email.find('@') == std::string::npos)
        return refusal(422, "email", "The email must be a valid email address.");
    if (auto refused = shortPassword("email_password", call.form.at("email_password")))
        return *refused;
    const auto token = m_accounts.signUp(email, call.form.at("email_password"));
    if (!token)
        return refusal(422, "email", "The email has already been taken.");
    return tokenAnswer(*token);
}

Answer Endpoints::logInWithUid(const Call &call)
{
    if (auto missing = missingField(call, {"uid", "uid_password"}))
        return *missing;
    const auto token = m_accounts.logIn(uidAccountPrefix + call.form.at("uid"), call.form.at("uid_password"));
    if (!token)
        return refusal(401, "uid", "This device has no account, or its password is incorrect.");
    return tokenAnswer(*token);
}

Answer Endpoints::logInWithEmail(const Call &call)
{
    if (auto missing = missingField(call, {"email", "email_password"}))
        return *missing;
    const auto token = m_accounts.logIn(call.form.at("email"), call.form.at("email_password"));
    if (!token)
        return refusal(401, "email", "The e-mail address or the password is incorrect.");
    return tokenAnswer(*token);
}

Answer Endpoints::userInformation(const Call &call)
{
    const bool byDevice = call.account.starts_with(uidAccountPrefix);
    return {200, {{"email", byDevice ? "" : call.account}, {"name", call.account.substr(0, call.account.find('@'))}}};
}

Answer Endpoints::userAddress(const Call &call)
{
    return {200, {{"ip", call.remoteAddress}}};
}

Answer Endpoints::plans(const Call &)
{
    return {200, nlohmann::json::array({
                     {{"id", "1m"}, {"name", "1 Month"}, {"price", "9.99"}, {"currency", "EUR"}},
                     {{"id", "1y"}, {"name", "1 Year"}, {"price", "59.99"}, {"currency", "EUR"}},
                     {{"id", "lifetime"}, {"name", "Lifetime"}, {"price", "149.99"}, {"currency", "EUR"}},
                 })};
}

Answer Endpoints::currentPlan(const Call &)
{
    return {200, {{"status", "active"}, {"is_unlimited", false}, {"is_trial", false}, {"name", "1 Month"}}};
}

Answer Endpoints::deleteUser(const Call &call)
{
    if (call.account == AccountBook::demoEmail)
        return refusal(403, "account", "The demo account cannot be deleted.");
    m_accounts.remove(call.account);
    return {200, {{"message", "The account has been deleted."}}};
}

Answer Endpoints::regionList(const Call &)
{
    return {200, m_regions.regionList()};
}

Answer Endpoints::bestRegions(const Call &)
{
    return {200, m_regions.bestRegions()};
}

Answer Endpoints::ipsecConfiguration(const Call &call)
{
    const std::optional<std::int64_t> id = decimal(call.argument);
    const Region *region = id ? m_regions.regionWithId(*id) : nullptr;
    if (!region)
        return refusal(404, "id", "There is no such region.");
    // Fresh tunnel credentials with every request, as a service that rotates them would hand out.
    return {200,
            {{"radius_login", "standin-" + randomSecret().substr(0, 8)},
             {"radius_password", randomSecret()},
             {"server_domain", region->serverDomain()}}};
}

Answer Endpoints::openVPNConfiguration(const Call &call)
{
    const std::optional<std::int64_t> id = decimal(call.argument);
    if (!id || !m_regions.regionWithId(*id))
        return refusal(404, "id", "There is no such region.");
    return refusal(404, "protocol", "This service offers IKEv2 only.");
}

Answer Endpoints::applyCode(const Call &call)
{
    if (auto missing = missingField(call, {"code", "plan_id"}))
        return *missing;
    return redeem(call.form.at("code"));
}

Answer Endpoints::applyCodeByEmail(const Call &call)
{
    if (auto missing = missingField(call, {"email", "code"}))
        return *missing;
    return redeem(call.form.at("code"));
}

Answer Endpoints::redeem(const std::string &code)
{
    switch (m_vouchers.redeem(code)) {
    case VoucherBook::Outcome::applied:
        return {200, {{"message", "The code has been applied."}}};
    case VoucherBook::Outcome::alreadyUsed:
        return voucherRefusal("E0142", "The code has already been used.");
    case VoucherBook::Outcome::withdrawn:
        return voucherRefusal("E0143", "The code has been withdrawn.");
    case VoucherBook::Outcome::unknown:
        break;
    }
    return voucherRefusal("E0141", "The code is incorrect.");
}

Answer Endpoints::validateReceipt(const Call &)
{
    return refusal(422, "receipt", "Store receipts are not accepted by this service.");
}

Answer Endpoints::requestPasswordReset(const Call &call)
{
    if (auto missing = missingField(call, {"email"}))
        return *missing;
    return {200, {{"message", "If an account uses this address, a code has been sent to it."}}};
}

Answer Endpoints::verifyResetCode(const Call &call)
{
    if (auto missing = missingField(call, {"email", "code"}))
        return *missing;
    const std::string &code = call.form.at("code");
    if (code.size() != 6 || !std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return refusal(422, "code", "The code is incorrect.");
    return {200, {{"message", "The code is correct."}}};
}

Answer Endpoints::updatePassword(const Call &call)
{
    if (auto missing = missingField(call, {"password", "password_confirmation"}))
        return *missing;
    const std::string &password = call.form.at("password");
    if (password != call.form.at("password_confirmation"))
        return refusal(422, "password", "The password confirmation does not match.");
    if (auto refused = shortPassword("password", password))
        return *refused;
    m_accounts.changePassword(call.account, password);
    return {200, {{"message", "The password has been changed."}}};
}

Answer Endpoints::trialEligibility(const Call &)
{
    return {200, {{"isTrialPossible", true}}};
}

} // namespace morvane::standin

#pragma once

#include "multipartform.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <vector>

namespace morvane::standin {

class AccountBook;
class RegionCatalog;
class VoucherBook;

// One request as an endpoint sees it.
struct Call {
    FormFields form; // a POST's fields
    std::string account; // the bearer token's account, for an endpoint that needs one
    std::string argument; // what follows a path that takes one, e.g. the id after "config/ipsec/"
    std::string remoteAddress;
};

struct Answer {
    int status = 200;
    nlohmann::json body;
};

struct Endpoint {
    enum class Method { get, post };

    Method method;
    std::string path; // below "/api/"; a path that ends in "/" takes an argument
    bool needsToken;
    std::function<Answer(const Call &)> answer;
};

// The reply to a request whose bearer token names no session: the service's logged-out code.
Answer loggedOut();

// What the stand-in answers on each path of the API, in the service's manner: "errors" and
// "message" for a refusal, "access_token" after login and sign-up, "code" for voucher results.
class Endpoints {
public:
    Endpoints(AccountBook &accounts, VoucherBook &vouchers, const RegionCatalog &regions);

    std::vector<Endpoint> all();

private:
    Answer signUpWithUid(const Call &call);
    Answer signUpWithEmail(const Call &call);
    Answer logInWithUid(const Call &call);
    Answer logInWithEmail(const Call &call);
    Answer userInformation(const Call &call);
    Answer userAddress(const Call &call);
    Answer plans(const Call &call);
    Answer currentPlan(const Call &call);
    Answer deleteUser(const Call &call);
    Answer regionList(const Call &call);
    Answer bestRegions(const Call &call);
    Answer ipsecConfiguration(const Call &call);
    Answer openVPNConfiguration(const Call &call);
    Answer applyCode(const Call &call);
    Answer applyCodeByEmail(const Call &call);
    Answer redeem(const std::string &code);
    Answer validateReceipt(const Call &call);
    Answer requestPasswordReset(const Call &call);
    Answer verifyResetCode(const Call &call);
    Answer updatePassword(const Call &call);
    Answer trialEligibility(const Call &call);

    AccountBook &m_accounts;
    VoucherBook &m_vouchers;
    const RegionCatalog &m_regions;
};

} // namespace morvane::standin

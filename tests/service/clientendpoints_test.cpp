/*
 * A parameterized GoogleTest suite that drives each Client endpoint method against a loopback
 * service. It checks both the HTTP request that was sent and the completion that received the
 * reply. Each EndpointCase pairs a call with the expected method, path, multipart fields,
 * bearer-token presence and completion form. The call wraps the test's sink in one of three
 * completion adapters. SetUp stores a token and scripts a default reply, and the test waits for
 * the completion before inspecting the single recorded request. Two plain tests pin the key
 * strings and the shape of the server path.
 */
#include "service/client.h"

#include "keychainenvironment.h"
#include "clientloopbackservice.h"

#include "service/preferences.h"

#include <QNetworkAccessManager>
#include <QTest>

#include <gtest/gtest.h>

using namespace morvane;
using namespace morvane::test;

namespace {

// Records which of the three Client completion signatures delivered the result, so a case fails if
// an endpoint reports through a different completion type than expected.
enum class Form { json, jsonAndData, jsonAndStatus };

// What reached the completion of one endpoint call.
struct Completed {
    // Each adapter overwrites this default with its own form, so the default never reaches the
    // comparison.
    Form form = Form::json;
    std::optional<Error> error;
    std::optional<JSON> json;
};

// One table row; for GET cases fields is ignored and the body must instead be empty.
struct EndpointCase {
    const char *name;
    std::function<void(std::function<void(Completed)>)> call;
    QByteArray method;
    QByteArray path; // below the base endpoint
    QMap<QByteArray, QByteArray> fields;
    // True expects exactly "Bearer stored-token" in the Authorization header; false expects the
    // header to be absent, not merely different.
    bool sendsToken;
    Form form;
};

// GoogleTest uses this overload when printing the parameter in failure messages; only the case
// name is written, rather than the struct's raw bytes.
void PrintTo(const EndpointCase &c, std::ostream *os)
{
    *os << c.name;
}

Client::JSONCompletion jsonForm(std::function<void(Completed)> done)
{
    // Tags the two-argument completion as Form::json and forwards error and JSON unchanged.
    return [done](std::optional<Error> error, std::optional<JSON> json) { done({Form::json, error, json}); };
}

Client::JSONAndDataCompletion jsonAndDataForm(std::function<void(Completed)> done)
{
    // Only the presence of the raw reply is checked; its bytes are dropped and never reach
    // Completed.
    return [done](std::optional<Error> error, std::optional<JSON> json, std::optional<QByteArray> data) {
        EXPECT_TRUE(data.has_value()) << "the raw reply travels with the JSON";
        done({Form::jsonAndData, error, json});
    };
}

Client::JSONAndStatusCompletion jsonAndStatusForm(std::function<void(Completed)> done)
{
    return [done](std::optional<Error> error, std::optional<JSON> json, std::optional<qint64> status) {
        // The default scripted reply is the only one used, so every status must be 200; an empty
        // optional also fails this comparison.
        EXPECT_EQ(status, 200);
        done({Form::jsonAndStatus, error, json});
    };
}

// The form's fields, parsed back out of the multipart body.
QMap<QByteArray, QByteArray> formFields(const QByteArray &body)
{
    // Each part is found by CRLF plus "--" plus the boundary, and the two bytes after a delimiter
    // decide what follows: "--" closes the body, anything else is the CRLF before the part's
    // headers.
    const QByteArray delimiter = "\r\n--" + Client::boundary.toUtf8();
    QMap<QByteArray, QByteArray> fields;
    qsizetype at = body.indexOf(delimiter);
    while (at >= 0) {
        const qsizetype start = at + delimiter.size();
        if (body.mid(start, 2) == "--")
            break;
        const qsizetype next = body.indexOf(delimiter, start);
        // Skipping start + 2 drops that CRLF, and ending at the next delimiter leaves out the CRLF
        // that precedes it, so a part like `...name="uid"\r\n\r\nU-1` yields the value U-1.
        const QByteArray part = body.mid(start + 2, next - start - 2);
        const qsizetype nameStart = part.indexOf("name=\"") + 6;
        const qsizetype nameEnd = part.indexOf('"', nameStart);
        // The name is the text between name=" and the next quote, and the value is everything
        // after the blank line; a repeated name overwrites the earlier entry.
        fields.insert(part.mid(nameStart, nameEnd - nameStart), part.mid(part.indexOf("\r\n\r\n") + 4));
        at = next;
    }
    return fields;
}

class ClientEndpoints : public testing::TestWithParam<EndpointCase> {
protected:
    void SetUp() override
    {
        // Runs before every case so that endpoints which authenticate have a known token to put in
        // the bearer header.
        Preferences::setToken(QStringLiteral("stored-token"));
        // Every endpoint gets {"ok":true}, which the test later reads back from the delivered
        // JSON.
        service.setDefaultReply(ScriptedReply::json(R"({"ok":true})"));
    }

    // GoogleTest builds a new fixture for each test, so the recorded requests start empty for
    // every case.
    ClientLoopbackService service;
};

TEST_P(ClientEndpoints, SendsItsRequestAndHandsOnTheReply)
{
    const EndpointCase &c = GetParam();
    std::optional<Completed> completed;
    c.call([&completed](Completed result) { completed = result; });
    // qWaitFor keeps the event loop running, which lets the asynchronous reply arrive; without it
    // the completion would never fire.
    ASSERT_TRUE(QTest::qWaitFor([&] { return completed.has_value(); }, 5000));

    EXPECT_FALSE(completed->error.has_value());
    ASSERT_TRUE(completed->json.has_value());
    EXPECT_TRUE((*completed->json)["ok"].boolValue());
    EXPECT_EQ(completed->form, c.form);

    // Exactly one request is allowed per call, which also rules out retries or extra preflight
    // requests.
    ASSERT_EQ(service.requestCount(), 1);
    const RecordedRequest request = service.requests().front();
    EXPECT_EQ(request.method, c.method);
    // The request target is the path after the host, and serverPath ends in "/api/", so the
    // expected target is that prefix plus the case path.
    EXPECT_EQ(request.target, "/api/" + c.path);
    EXPECT_EQ(request.header("Authorization"), c.sendsToken ? std::optional<QByteArray>("Bearer stored-token") : std::nullopt);
    // Only POST cases carry a multipart form body.
    if (c.method == "POST")
        EXPECT_EQ(formFields(request.body), c.fields);
    else
        EXPECT_TRUE(request.body.isEmpty());
}

using F = QMap<QByteArray, QByteArray>;
// Every case goes through the one instance returned by Client::shared().
Client &client()
{
    return Client::shared();
}

// The name suffixes record the behaviours under test: receiptValidate sends false as "0" and true
// as "1". userBestRegions omits the token, and resetPasswordWithEmailPassword sends no email field
// although it is given one. validateReceipt sends the raw receipt bytes as base64 text, and
// associateUser adds a fixed platform field. The final lambda names each instantiated test after
// its case, so names must stay unique valid identifiers.
INSTANTIATE_TEST_SUITE_P(
    EveryOperation, ClientEndpoints,
    testing::Values(
        EndpointCase{"signup", [](auto done) { client().signup("U-1", "pw1", jsonForm(done)); }, "POST", "auth/signup",
                     F{{"uid", "U-1"}, {"uid_password", "pw1"}}, false, Form::json},
        EndpointCase{"associateUser",
                     [](auto done) { client().associateUser("a@b.co", "secret", "U-1", jsonForm(done)); }, "POST",
                     "auth/email",
                     F{{"email", "a@b.co"}, {"email_password", "secret"}, {"uid", "U-1"}, {"platform", "macSA"}}, false,
                     Form::json},
        EndpointCase{"loginWithUid", [](auto done) { client().loginWithUid("U-1", "pw1", jsonForm(done)); }, "POST",
                     "auth/login/uid", F{{"uid", "U-1"}, {"uid_password", "pw1"}}, false, Form::json},
        EndpointCase{"loginWithEmail", [](auto done) { client().loginWithEmail("a@b.co", "secret", jsonForm(done)); },
                     "POST", "auth/login/email", F{{"email", "a@b.co"}, {"email_password", "secret"}}, false, Form::json},
        EndpointCase{"userInformation", [](auto done) { client().userInformation(jsonAndDataForm(done)); }, "GET",
                     "users/me", {}, true, Form::jsonAndData},
        EndpointCase{"userIp", [](auto done) { client().userIp(jsonAndDataForm(done)); }, "GET", "users/me/ip", {}, true,
                     Form::jsonAndData},
        EndpointCase{"userPlans", [](auto done) { client().userPlans(jsonForm(done)); }, "GET", "vpn/plans", {}, true,
                     Form::json},
        EndpointCase{"userCurrentPlan", [](auto done) { client().userCurrentPlan(jsonForm(done)); }, "GET",
                     "users/me/plan", {}, true, Form::json},
        EndpointCase{"userDelete", [](auto done) { client().userDelete(jsonForm(done)); }, "GET", "users/me/delete", {},
                     true, Form::json},
        EndpointCase{"userRegions", [](auto done) { client().userRegions(jsonForm(done)); }, "GET", "users/me/regions",
                     {}, true, Form::json},
        EndpointCase{"userRegionsWithData", [](auto done) { client().userRegionsWithData(jsonAndDataForm(done)); },
                     "GET", "users/me/regions", {}, true, Form::jsonAndData},
        EndpointCase{"userBestRegionsSendsNoToken", [](auto done) { client().userBestRegions(jsonForm(done)); }, "GET",
                     "users/me/regions/best", {}, false, Form::json},
        EndpointCase{"IPSecConfiguration", [](auto done) { client().IPSecConfiguration("42", jsonForm(done)); }, "GET",
                     "config/ipsec/42", {}, true, Form::json},
        EndpointCase{"openVPNConfiguration", [](auto done) { client().openVPNConfiguration("7", jsonForm(done)); },
                     "GET", "config/openvpn/7", {}, true, Form::json},
        EndpointCase{"codesApply", [](auto done) { client().codesApply("ABC", "p1", jsonForm(done)); }, "POST",
                     "codes/apply", F{{"code", "ABC"}, {"plan_id", "p1"}}, false, Form::json},
        EndpointCase{"receiptValidateFalseIsZero",
                     [](auto done) { client().receiptValidate("R", false, jsonForm(done)); }, "POST",
                     "receipt-validator/itunes", F{{"receipt", "R"}, {"is_subscription", "0"}}, false, Form::json},
        EndpointCase{"receiptValidateTrueIsOne", [](auto done) { client().receiptValidate("R", true, jsonForm(done)); },
                     "POST", "receipt-validator/itunes", F{{"receipt", "R"}, {"is_subscription", "1"}}, false,
                     Form::json},
        EndpointCase{"resetPassword", [](auto done) { client().resetPassword("a@b.co", jsonForm(done)); }, "POST",
                     "auth/reset-password", F{{"email", "a@b.co"}}, false, Form::json},
        EndpointCase{"resetPasswordWithEmailCode",
                     [](auto done) { client().resetPasswordWithEmailCode("a@b.co", "1234", jsonForm(done)); }, "POST",
                     "auth/verify-code", F{{"email", "a@b.co"}, {"code", "1234"}}, false, Form::json},
        EndpointCase{"resetPasswordWithEmailPasswordSendsNoEmail",
                     [](auto done) { client().resetPasswordWithEmailPassword("a@b.co", "new", jsonForm(done)); },
                     "POST", "auth/update-password", F{{"password", "new"}, {"password_confirmation", "new"}}, true,
                     Form::json},
        EndpointCase{"validateReceipt", [](auto done) { client().validateReceipt("\x01\x02\xff", jsonForm(done)); },
                     "POST", "receipt-validator/itunes", F{{"receipt", "AQL/"}}, true, Form::json},
        EndpointCase{"redeemCodeByEmail",
                     [](auto done) { client().redeemCodeByEmail("a@b.co", "ABC", jsonAndStatusForm(done)); }, "POST",
                     "codes/applyByEmail", F{{"email", "a@b.co"}, {"code", "ABC"}}, false, Form::jsonAndStatus},
        EndpointCase{"isTrialPossible", [](auto done) { client().isTrialPossible("String", jsonForm(done)); }, "POST",
                     "users/me/istrialpossible", F{{"uid", "String"}}, true, Form::json}),
    [](const testing::TestParamInfo<EndpointCase> &info) { return std::string(info.param.name); });

TEST(ClientKeys, NameTheApisTexts)
{
    // Pins the literal field names, which must match the text the server expects.
    EXPECT_EQ(Client::Keys::accesToken, QStringLiteral("access_token"));
    EXPECT_EQ(Client::Keys::uidPassword, QStringLiteral("uid_password"));
    EXPECT_EQ(Client::Keys::passwordConfirmation, QStringLiteral("password_confirmation"));
    EXPECT_EQ(Client::Keys::radiusPassword, QStringLiteral("radius_password"));
}

TEST(ClientServerPath, IsTheBuildSettingUnlessOverridden)
{
    // Only the scheme and the trailing "/api/" are checked, so any host configured at build time
    // passes.
    EXPECT_TRUE(Client::serverPath().startsWith(QStringLiteral("https://")));
    EXPECT_TRUE(Client::serverPath().endsWith(QStringLiteral("/api/")));
}

} // namespace

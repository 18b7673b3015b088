/*
 * Tests MorvaneController's account flows against the fixture's loopback service. Showing the
 * subscription sends a plan GET and a trial POST, and redeeming a code sends a voucher POST
 * followed by both refreshes. processServerResponse may store a token. Replies are queued per path
 * before each action, and waitForReplies holds the test until the expected number of replies have
 * come back. Results are read from the controller's properties and signal spies, from Preferences
 * and from the fixture's printed lines, while the keychain store and the simulated VPN show the
 * side effects of ending a session.
 */
#include "morvanecontrollerfixture.h"
#include "keychainenvironment.h"
#include "vpnenvironment.h"

#include "platform/keychain/memorysecretstore.h"
#include "service/client.h"
#include "service/preferences.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

using namespace morvane;
using namespace morvane::test;

namespace {

// Targets the loopback service matches requests against; failed and applied are the two alert
// texts that recur below.
const QByteArray planPath = "/api/users/me/plan";
const QByteArray trialPath = "/api/users/me/istrialpossible";
const QByteArray voucherPath = "/api/codes/applyByEmail";
const QString failed = QStringLiteral("Error. Please try again.");
const QString applied = QStringLiteral("The code has been applied successfully.");

class MorvaneControllerAccountTest : public MorvaneControllerFixture {
protected:
    // Refreshes the caption and the trial flag and lets both replies arrive.
    void showSubscription(const ScriptedReply &plan, const ScriptedReply &trial = ScriptedReply::json("{}"))
    {
        // Both replies are queued before the call, because both requests leave at once.
        service.enqueueReply(planPath, plan);
        service.enqueueReply(trialPath, trial);
        controller->showCurrentSubscription();
        ASSERT_TRUE(waitForReplies(2));
    }

    // Redeems and lets the voucher reply and the two refresh replies that follow it arrive.
    void redeem(const ScriptedReply &voucher)
    {
        service.enqueueReply(voucherPath, voucher);
        controller->redeemCode();
        // Three replies: the voucher's, then those of the plan and trial refresh that follows it.
        ASSERT_TRUE(waitForReplies(3));
    }

    RecordedRequest lastRequestFor(const QByteArray &path) const
    {
        // Overwritten by each match, so the last request for path wins; with no match it stays a
        // default request whose target is empty.
        RecordedRequest found;
        for (const RecordedRequest &request : service.requests())
            if (request.target == path)
                found = request;
        return found;
    }
};

TEST_F(MorvaneControllerAccountTest, ThePlanCaptionFollowsTheFirstMatchingRule)
{
    // The rules as the cases trace them: status must equal lowercase active, so Active or a
    // missing status gives the expired caption. is_unlimited is checked before is_trial, so true
    // together with a trial gives Lifetime, and the text yes also counts as unlimited. A missing
    // name leaves Current Plan: followed by nothing, and a numeric name is shown as its digits.
    const struct {
        const char *plan;
        const char *caption;
    } cases[] = {
        {R"({"status":"active","is_unlimited":false,"is_trial":false,"name":"Yearly"})", "Current Plan: Yearly"},
        {R"({"status":"Active","is_unlimited":true,"name":"Yearly"})", "Your Plan Has Expired"},
        {R"({"status":"expired","name":"Yearly"})", "Your Plan Has Expired"},
        {R"({"is_unlimited":true})", "Your Plan Has Expired"},
        {R"({"status":"active","is_unlimited":true,"is_trial":true,"name":"Yearly"})", "Current Plan: Lifetime"},
        {R"({"status":"active","is_unlimited":false,"is_trial":true,"name":"Yearly"})", "Current Plan: Trial"},
        {R"({"status":"active","is_unlimited":"yes","name":"Yearly"})", "Current Plan: Lifetime"},
        {R"({"status":"active","is_unlimited":false,"is_trial":false})", "Current Plan: "},
        {R"({"status":"active","name":12})", "Current Plan: 12"},
    };
    for (const auto &[plan, caption] : cases) {
        SCOPED_TRACE(plan);
        // A fresh spy per case shows one subscriptionChanged per refresh, even when three expired
        // cases in a row leave the caption unchanged.
        QSignalSpy published(controller.get(), &MorvaneController::subscriptionChanged);
        showSubscription(ScriptedReply::json(plan));
        EXPECT_EQ(controller->subscription(), QString::fromUtf8(caption));
        EXPECT_EQ(published.count(), 1);
    }
    // Ties the expired text in the table to the controller's constant.
    EXPECT_EQ(QString::fromUtf8(cases[1].caption), MorvaneController::expiredPlanCaption);
}

TEST_F(MorvaneControllerAccountTest, TheTwoRequestsCarryTheTokenAndTheFixedUid)
{
    Preferences::setToken(QStringLiteral("tok-123"));
    showSubscription(ScriptedReply::json(R"({"status":"active"})"));

    // The two requests go out together on their own connections: they may arrive in either order.
    QList<RecordedRequest> requests = service.requests();
    ASSERT_EQ(requests.size(), 2);
    // Moves the plan request to the front, because the two may be recorded in either order.
    std::partition(requests.begin(), requests.end(), [](const RecordedRequest &r) { return r.target == planPath; });
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, planPath);
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer tok-123");
    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_EQ(requests[1].target, trialPath);
    EXPECT_EQ(requests[1].header("Authorization"), "Bearer tok-123");
    // uid is sent with the fixed value String.
    EXPECT_EQ(requests[1].formField("uid"), "String");
    // The token may appear in headers but never in printed lines.
    for (const QString &line : printed)
        EXPECT_FALSE(line.contains(QStringLiteral("tok-123")));
}

TEST_F(MorvaneControllerAccountTest, TheTrialFlagIsSetOnlyByTheTextTrue)
{
    const struct {
        const char *reply;
        // Only the text true or JSON true sets the flag; True, yes, 1 and a missing member all
        // clear it.
        bool possible;
    } cases[] = {
        {R"({"isTrialPossible":"true"})", true},
        {R"({"isTrialPossible":true})", true},
        {R"({"isTrialPossible":"True"})", false},
        {R"({"isTrialPossible":"yes"})", false},
        {R"({"isTrialPossible":1})", false},
        {R"({})", false},
    };
    for (const auto &[reply, possible] : cases) {
        SCOPED_TRACE(reply);
        // Starting from the opposite value proves that each case writes the flag.
        controller->setIsTrialPossible(!possible);
        showSubscription(ScriptedReply::json("{}"), ScriptedReply::json(reply));
        EXPECT_EQ(controller->isTrialPossible(), possible);
    }
}

TEST_F(MorvaneControllerAccountTest, RepliesThatAreNotJSONLeaveTheCaptionAndTheFlag)
{
    controller->setSubscription(QStringLiteral("Current Plan: Yearly"));
    controller->setIsTrialPossible(true);
    QSignalSpy whole(controller.get(), &MorvaneController::changed);

    // Both requests are answered with a 500 HTML page, which is not JSON.
    showSubscription(ScriptedReply::text("<html></html>", "text/html", 500),
                     ScriptedReply::text("<html></html>", "text/html", 500));
    EXPECT_EQ(controller->subscription(), QStringLiteral("Current Plan: Yearly"));
    EXPECT_TRUE(controller->isTrialPossible());
    // No property changed, so the controller's general changed signal never fires.
    EXPECT_EQ(whole.count(), 0);
}

TEST_F(MorvaneControllerAccountTest, AVoucherReplyIsJudgedByItsStatusThenItsCode)
{
    Preferences::setEmail(QStringLiteral("user@example.com"));
    const struct {
        const char *name;
        ScriptedReply reply;
        QStringList messages; // every write, in order
    } cases[] = {
        {"200 wins over an error code", ScriptedReply::json(R"({"code":"E0142"})", 200), {failed, applied}},
        {"incorrect", ScriptedReply::json(R"({"code":"E0141"})", 400),
         {failed, QStringLiteral("The code is incorrect. Please try again.")}},
        {"already used", ScriptedReply::json(R"({"code":"E0142"})", 400),
         {failed, QStringLiteral("This code has already been used.")}},
        {"invalid", ScriptedReply::json(R"({"code":"E0143"})", 422),
         {failed, QStringLiteral("This code is invalid. Please get in touch with support.")}},
        {"a numeric code", ScriptedReply::json(R"({"code":142})", 400), {failed, failed}},
        {"another code", ScriptedReply::json(R"({"code":"E0112"})", 401), {failed, failed}},
        {"no code", ScriptedReply::json(R"({"message":"nope"})", 400), {failed, failed}},
        {"not JSON", ScriptedReply::text("<html></html>", "text/html", 200), {failed}},
    };
    // Each redeem first writes failed and then the outcome. A 200 status wins over any code, and
    // E0141 to E0143 map to their own texts only as strings, so the number 142 ends in failed. A
    // reply that is not JSON stops after the first write.
    for (const auto &[name, reply, messages] : cases) {
        SCOPED_TRACE(name);
        // Reset so that each case shows redeeming turns the alert on.
        controller->setShowAlert(false);
        QSignalSpy written(controller.get(), &MorvaneController::redeemAlertMessageChanged);
        redeem(reply);
        QStringList writes;
        for (const QList<QVariant> &arguments : written)
            writes.append(arguments.at(0).toString());
        // Joined with | so a mismatch prints both lists on one line, followed by the printed log.
        EXPECT_EQ(writes.join(QLatin1Char('|')).toStdString(), messages.join(QLatin1Char('|')).toStdString())
            << printed.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(controller->showAlert());
    }
}

TEST_F(MorvaneControllerAccountTest, TheVoucherRequestCarriesTheCodeAsTypedAndIsFollowedByARefresh)
{
    // An empty stored address is not the same as none: here the voucher request is still sent.
    Preferences::setEmail(QString());
    controller->setCode(QStringLiteral(" ab-12 "));
    redeem(ScriptedReply::json(R"({"code":"E0141"})", 400));

    const QList<RecordedRequest> requests = service.requests();
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(requests[0].target, voucherPath);
    // The voucher request carries no Authorization header.
    EXPECT_EQ(requests[0].header("Authorization"), std::nullopt);
    EXPECT_EQ(requests[0].formField("email"), "") << "an empty address is still an address";
    // The code goes out exactly as typed, spaces included.
    EXPECT_EQ(requests[0].formField("code"), " ab-12 ");
    QList<QByteArray> refreshed{requests[1].target, requests[2].target};
    // The refresh requests may come in either order; sorting puts istrialpossible before plan,
    // because i sorts before p.
    std::sort(refreshed.begin(), refreshed.end());
    EXPECT_EQ(refreshed, (QList<QByteArray>{trialPath, planPath}));
    EXPECT_EQ(controller->subscription(), MorvaneController::expiredPlanCaption) << "refreshed from {}";
}

TEST_F(MorvaneControllerAccountTest, ATransportFailureStillEndsInTheAlert)
{
    Preferences::setEmail(QStringLiteral("user@example.com"));
    // Requests now go to a server that is closed, so each one fails in transport.
    Client::overrideServerPath(ClientLoopbackService::closedServerPath());
    QSignalSpy written(controller.get(), &MorvaneController::redeemAlertMessageChanged);
    controller->redeemCode();
    // Waits for all three requests to end despite the closed server.
    ASSERT_TRUE(waitForReplies(3));
    // Only the first failed write happens, and no outcome follows it.
    EXPECT_EQ(written.count(), 1);
    EXPECT_EQ(controller->redeemAlertMessage(), failed);
    EXPECT_TRUE(controller->showAlert());
}

TEST_F(MorvaneControllerAccountTest, RedeemingTwiceWithoutDismissingHidesTheAlertAgain)
{
    Preferences::setEmail(QStringLiteral("user@example.com"));
    redeem(ScriptedReply::json("{}", 200));
    EXPECT_TRUE(controller->showAlert());
    // Redeeming flips showAlert instead of setting it, so a second redeem without dismissing hides
    // the alert while the message stays applied.
    redeem(ScriptedReply::json("{}", 200));
    EXPECT_FALSE(controller->showAlert());
    EXPECT_EQ(controller->redeemAlertMessage(), applied);
}

TEST_F(MorvaneControllerAccountTest, RedeemingWithoutAStoredAddressEndsTheSessionSilently)
{
    Preferences::setToken(QStringLiteral("tok-123"));
    Preferences::setPassword(QStringLiteral("hunter2"));
    simulatedVPN().setManualStatus(true);
    controller->setCode(QStringLiteral("ABC"));
    QSignalSpy whole(controller.get(), &MorvaneController::changed);

    // With no stored address, redeeming clears the email, token and password and asks the VPN to
    // stop, sending nothing to the server.
    controller->redeemCode();
    EXPECT_EQ(Preferences::email(), std::nullopt);
    EXPECT_EQ(Preferences::token(), std::nullopt);
    EXPECT_EQ(Preferences::password(), std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([] { return simulatedVPN().stopRequestCount() == 1; }, 5000));
    // Extra loop turns give any late request or signal a chance to show up before the counts are
    // checked.
    runEventLoopTurns(3);
    EXPECT_EQ(service.requestCount(), 0);
    EXPECT_EQ(whole.count(), 0);
}

TEST_F(MorvaneControllerAccountTest, AnAddressThatCannotBeReadKeepsTheSessionAndEndsInTheFailedAlert)
{
    Preferences::setEmail(QStringLiteral("user@example.com"));
    Preferences::setToken(QStringLiteral("tok-123"));
    Preferences::setPassword(QStringLiteral("hunter2"));
    simulatedVPN().setManualStatus(true);
    controller->setCode(QStringLiteral("ABC"));
    // Both lookup failures are tried, and each iteration ends by toggling the alert back off.
    for (const KeychainStatus status : {keychainInteractionNotAllowed, keychainNotAvailable}) {
        SCOPED_TRACE(status);
        // The address lookup now fails with this status, unlike the missing address above.
        memorySecretStore().failOperation(MemorySecretStore::Operation::Lookup, status);
        controller->redeemCode();
        ASSERT_TRUE(waitForReplies(2)) << "the caption and the trial flag are refreshed";
        EXPECT_EQ(controller->redeemAlertMessage(), failed);
        EXPECT_TRUE(controller->showAlert());
        // Toggling hides the alert so that the next iteration's redeem turns it on again.
        controller->toggleShowAlert();
        // The session is kept: no keychain account is removed and no VPN stop is requested.
        EXPECT_TRUE(memorySecretStore().removedAccounts().isEmpty());
        EXPECT_EQ(simulatedVPN().stopRequestCount(), 0);
        EXPECT_EQ(lastRequestFor(voucherPath).target, QByteArray()) << "no voucher request without the address";
    }
}

TEST_F(MorvaneControllerAccountTest, AServerResponseStoresItsTokenOrSaysWhatWentWrong)
{
    const struct {
        const char *name;
        std::optional<Error> error;
        std::optional<QByteArray> reply;
        std::optional<QString> token;
        // The cases trace the rules: a string access_token replaces the stored token, and a string
        // message is printed after a fixed prefix. Members of other types change nothing and print
        // nothing. With no reply, the error's description, or Unknown error when there is no
        // error, follows Error while logging in.
        QStringList printed;
    } cases[] = {
        {"token and message", std::nullopt, R"({"access_token":"tok-new","message":"Welcome back"})",
         QStringLiteral("tok-new"), {QStringLiteral("Somerrror!  Welcome back")}},
        {"members of other types", std::nullopt, R"({"access_token":5,"message":["Welcome"]})",
         QStringLiteral("tok-old"), {}},
        {"an empty reply", std::nullopt, "{}", QStringLiteral("tok-old"), {}},
        {"no reply, an error", Error{URLErrorDomain, -1001, QStringLiteral("The request timed out.")}, std::nullopt,
         QStringLiteral("tok-old"), {QStringLiteral("Error while logging in: The request timed out.")}},
        {"no reply, no error", std::nullopt, std::nullopt, QStringLiteral("tok-old"),
         {QStringLiteral("Error while logging in: Unknown error")}},
    };
    for (const auto &[name, error, reply, token, lines] : cases) {
        SCOPED_TRACE(name);
        Preferences::setToken(QStringLiteral("tok-old"));
        // Cleared so each case compares only its own printed lines.
        printed.clear();
        // The reply bytes are parsed with JSON::fromData, and a missing reply is passed as
        // nullopt.
        controller->processServerResponse(error, reply ? JSON::fromData(*reply) : std::nullopt);
        EXPECT_EQ(Preferences::token(), token);
        EXPECT_EQ(printed, lines);
    }
}

} // namespace

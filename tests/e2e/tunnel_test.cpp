// The application's own connect path (controller, helper, keychain, the NetworkManager backend)
// against a real strongSwan responder, run by tests/e2e/tunnel-lab inside the client's namespaces.

#include "tunnelfixture.h"

using namespace morvane;
using namespace morvane::test;

namespace {

using namespace std::chrono_literals;

// Runs the whole lifecycle in one test, since each step needs the previous one: connect, carry
// traffic, check what NetworkManager stored, stop, then remove the profile.
TEST_F(TunnelTest, ConnectCarriesTrafficThroughTheTunnelStopEndsItAndRemoveDeletesTheConnection)
{
    connectThroughTheTunnel();
    // Exactly two statuses since the connect, so no passing Disconnected or Reasserting slipped in
    // on the way up.
    EXPECT_EQ(statusesSinceConnecting(), (std::vector<qint64>{VPNStatus::Connecting, VPNStatus::Connected}));

    // Counters read on both sides of the ping; at least 3 more each way shows the echoes crossed
    // the tunnel, and other traffic can only add to the count.
    const TunnelCounters before = TunnelCounters::now();
    EXPECT_TRUE(pingAnswers(inner, 3)) << "the responder's inner address answers only through the tunnel";
    const TunnelCounters after = TunnelCounters::now();
    EXPECT_GE(after.sent - before.sent, 3);
    EXPECT_GE(after.received - before.received, 3);

    // Password flag 1 rather than 0 (0 makes NetworkManager keep the password in this file, as the
    // secret agent tests set up), and the password itself must appear nowhere in it.
    const QString stored = storedConnections();
    EXPECT_TRUE(stored.contains(QStringLiteral("password-flags=1"))) << stored.toStdString();
    EXPECT_FALSE(stored.contains(labValue("MORVANE_E2E_EAP_PASSWORD"))) << "the password stays in the keychain";

    // While connected, the same button call stops the tunnel.
    controller.doConnect();
    ASSERT_TRUE(waitForStatus(VPNStatus::Disconnected, 15s)) << printedText();
    EXPECT_EQ(VPNManager::shared().connection().lastDisconnectError(), std::nullopt);
    EXPECT_FALSE(pingAnswers(inner, 1));

    // Nested optional: the outer stays empty until the callback runs, so a success (inner nullopt)
    // is told apart from no answer yet.
    std::optional<std::optional<Error>> removed;
    VPNHelper::shared().removeVPNProfile([&](std::optional<Error> error) { removed = error; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return removed.has_value(); }, 10000));
    EXPECT_EQ(*removed, std::nullopt);
    EXPECT_EQ(VPNManager::shared().connection().status(), VPNStatus::Invalid);
    EXPECT_EQ(connectionLookup().type(), QDBusMessage::ErrorMessage) << "the connection is gone from NetworkManager";
}

TEST_F(TunnelTest, AWrongPasswordEndsDisconnectedWithTheError)
{
    answerWithPassword(QStringLiteral("not-the-password"));

    controller.doConnect();
    // Waits for two statuses, then checks they are exactly these two.
    ASSERT_TRUE(QTest::qWaitFor([&] { return statusesSinceConnecting().size() >= 2; }, 30000)) << printedText();
    EXPECT_EQ(statusesSinceConnecting(), (std::vector<qint64>{VPNStatus::Connecting, VPNStatus::Disconnected}));
    const Error expected = tunnelFailureError(TunnelFailure::ConnectionRefused);
    EXPECT_EQ(VPNManager::shared().connection().lastDisconnectError(), expected);
    // The same error also reaches the printed output with this prefix.
    ASSERT_TRUE(QTest::qWaitFor([&] { return printed.contains(QStringLiteral("VPN connection failed: ") + expected.description); }, 5000))
        << printedText();
}

} // namespace

// The plugin keeps calling a tunnel to a dead server activated; the application watches the
// traffic and does not.
TEST_F(TunnelTest, ATunnelWhoseResponderDiesLeavesConnectedAndEndsSayingWhy)
{
    connectThroughTheTunnel();
    ASSERT_TRUE(pingAnswers(inner, 1));

    QFile pidFile(labValue("MORVANE_E2E_RESPONDER_PID"));
    ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
    // Zero means the file did not parse; kill(0, SIGKILL) would hit the test's own process group.
    const pid_t responder = pid_t(pidFile.readAll().trimmed().toInt());
    ASSERT_GT(responder, 0);
    // Traffic the dead server can no longer answer.
    QProcess traffic;
    // Pings every half second so there is traffic the tunnel should answer and does not.
    traffic.start(QStringLiteral("ping"), {QStringLiteral("-n"), QStringLiteral("-q"), QStringLiteral("-i"),
                                           QStringLiteral("0.5"), inner});
    ASSERT_TRUE(traffic.waitForStarted(5000));
    // Later searches start here, so only a Disconnected after the kill counts.
    const size_t seenBefore = statuses.size();
    QElapsedTimer sinceDeath;
    ASSERT_EQ(::kill(responder, SIGKILL), 0);
    sinceDeath.start();

    ASSERT_TRUE(waitForStatus(VPNStatus::Reasserting, 25s)) << printedText();
    const qint64 reassertingAfter = sinceDeath.elapsed();
    const auto disconnected = [&] {
        return std::find(statuses.begin() + qsizetype(seenBefore), statuses.end(), VPNStatus::Disconnected);
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return disconnected() != statuses.end(); }, 40000)) << printedText();
    std::cout << "dead responder: reasserting after " << reassertingAfter << " ms, disconnected after "
              << sinceDeath.elapsed() << " ms" << std::endl;
    traffic.kill();
    traffic.waitForFinished(5000);
    EXPECT_LT(sinceDeath.elapsed(), 40000);
    // errors is indexed like statuses, so the Disconnected found gives its own error.
    EXPECT_EQ(errors[size_t(disconnected() - statuses.begin())], tunnelFailureError(TunnelFailure::PeerStoppedAnswering));
}

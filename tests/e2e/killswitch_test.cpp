// The kill switch's traffic block, put up by the privileged helper around a real tunnel: what
// leaves the client, seen from the responder, while the tunnel is down, and what the local
// network switch does to the local host's traffic.

#include "tunnelfixture.h"

#include "platform/vpn/trafficblockingvpnbackend.h"

#include <QDBusConnectionInterface>
#include <QHostAddress>
#include <QTcpSocket>
#include <QUdpSocket>

using namespace morvane;
using namespace morvane::test;

namespace {

using namespace std::chrono_literals;

const QString internetV4 = labValue("MORVANE_E2E_INTERNET_V4");
const QString internetV6 = labValue("MORVANE_E2E_INTERNET_V6");
const QString localHost = labValue("MORVANE_E2E_LOCAL_HOST");

// Runs a program to its end; its standard output, or nothing when it failed.
std::optional<QByteArray> run(const QString &program, const QStringList &arguments = {}, const QByteArray &input = {})
{
    QProcess process;
    process.start(program, arguments);
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput();
}

bool tableExists()
{
    return run(QStringLiteral("nft"), {QStringLiteral("list"), QStringLiteral("table"), QStringLiteral("inet"),
                                       QStringLiteral("morvane")})
        .has_value();
}

bool tcpConnects(const QString &address)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(address), 80);
    return socket.waitForConnected(2000);
}

// Sends `datagram` to `port` and waits for the echo.
bool udpAnswers(const QString &address, quint16 port, const QByteArray &datagram)
{
    QUdpSocket socket;
    socket.connectToHost(QHostAddress(address), port);
    if (!socket.waitForConnected(2000))
        return false;
    socket.write(datagram);
    return socket.waitForReadyRead(2000);
}

// A query for the A record of "morvane.test", as a stub resolver sends it.
QByteArray dnsQuery()
{
    return QByteArray::fromHex("4d4f01000001000000000000") + QByteArray("\x07morvane\x04test\x00", 14)
           + QByteArray::fromHex("00010001");
}

// What reaches the internet host outside the tunnel, one way or another: each probe that got through.
QStringList probesThatGotOut()
{
    QStringList through;
    if (pingAnswers(internetV4, 1))
        through << QStringLiteral("ping");
    if (pingAnswers(internetV6, 1))
        through << QStringLiteral("ping over IPv6");
    if (tcpConnects(internetV4))
        through << QStringLiteral("TCP connect");
    if (tcpConnects(internetV6))
        through << QStringLiteral("TCP connect over IPv6");
    if (udpAnswers(internetV4, 7, "datagram"))
        through << QStringLiteral("UDP datagram");
    if (udpAnswers(internetV4, 53, dnsQuery()))
        through << QStringLiteral("DNS query");
    if (udpAnswers(internetV6, 53, dnsQuery()))
        through << QStringLiteral("DNS query over IPv6");
    return through;
}

// What the responder received from the client on the outer link: IKE and NAT-T, and anything else.
struct ArrivedAtResponder {
    qint64 ike = 0;
    qint64 other = 0;

    static ArrivedAtResponder now()
    {
        ArrivedAtResponder arrived;
        const std::optional<QByteArray> counters = run(labValue("MORVANE_E2E_RESPONDER_COUNTERS"));
        for (const QByteArray &line : counters.value_or(QByteArray()).split('\n')) {
            const QList<QByteArray> fields = line.split(' ');
            if (fields.size() == 2)
                (fields[0] == "ike" ? arrived.ike : arrived.other) += fields[1].toLongLong();
        }
        return arrived;
    }
};

class KillSwitchTest : public TunnelTest {
protected:
    std::unique_ptr<VPNBackend> backend() override
    {
        // The test runs as root: the helper needs no pkexec to run as root.
        return std::make_unique<TrafficBlockingVPNBackend>(
            std::make_unique<NetworkManagerVPNBackend>(), QStringLiteral("127.0.0.1"),
            std::make_unique<TrafficBlockHelper>(QStringList{QStringLiteral(TRAFFIC_BLOCK_HELPER)}));
    }

    void stopTheTunnel()
    {
        controller.doConnect();
        ASSERT_TRUE(waitForStatus(VPNStatus::Disconnected, 15s)) << printedText();
    }

    static pid_t responderPid()
    {
        QFile pidFile(labValue("MORVANE_E2E_RESPONDER_PID"));
        return pidFile.open(QIODevice::ReadOnly) ? pid_t(pidFile.readAll().trimmed().toInt()) : 0;
    }
};

TEST_F(KillSwitchTest, WhileTheTunnelIsDownOnlyIKELeavesAndOnDemandBringsItBackThroughTheBlock)
{
    connectThroughTheTunnel();
    EXPECT_TRUE(tableExists());
    EXPECT_TRUE(pingAnswers(inner, 1));
    // The lab names the server in /etc/hosts; behind a real block no name can be looked up, so
    // reconnecting must do without.
    QFile hosts(QStringLiteral("/etc/hosts"));
    ASSERT_TRUE(hosts.open(QIODevice::WriteOnly | QIODevice::Truncate));
    hosts.write("127.0.0.1 localhost\n");
    hosts.close();
    EXPECT_FALSE(pingAnswers(internetV6, 1)) << "the tunnel carries no IPv6, so IPv6 does not leave at all";

    // Traffic the dead responder cannot answer makes the application notice.
    QProcess traffic;
    traffic.start(QStringLiteral("ping"), {QStringLiteral("-n"), QStringLiteral("-q"), QStringLiteral("-i"),
                                           QStringLiteral("0.5"), inner});
    ASSERT_TRUE(traffic.waitForStarted(5000));
    const ArrivedAtResponder before = ArrivedAtResponder::now();
    const pid_t responder = responderPid();
    ASSERT_GT(responder, 0);
    const size_t seenBefore = statuses.size();
    ASSERT_EQ(::kill(responder, SIGKILL), 0);

    ASSERT_TRUE(waitForStatus(VPNStatus::Reasserting, 25s)) << printedText();
    EXPECT_EQ(probesThatGotOut(), QStringList()) << "while reasserting";
    // Closed as dead, then on-demand's first attempt to connect again, its IKE going out to the server.
    const auto reconnecting = [&] {
        const auto closed = std::find(statuses.begin() + qsizetype(seenBefore), statuses.end(), VPNStatus::Disconnected);
        return closed != statuses.end() && std::find(closed, statuses.end(), VPNStatus::Connecting) != statuses.end();
    };
    ASSERT_TRUE(QTest::qWaitFor(reconnecting, 60000)) << printedText();
    EXPECT_EQ(probesThatGotOut(), QStringList()) << "while reconnecting";
    traffic.kill();
    traffic.waitForFinished(5000);
    const ArrivedAtResponder after = ArrivedAtResponder::now();
    std::cout << "while the tunnel was down the responder received " << after.ike - before.ike
              << " IKE packets and " << after.other - before.other << " others" << std::endl;
    EXPECT_GT(after.ike, before.ike);
    EXPECT_EQ(after.other, before.other) << "nothing but IKE left the outer link";
    EXPECT_TRUE(tableExists());

    ASSERT_TRUE(run(labValue("MORVANE_E2E_RESPONDER_RESTART")).has_value());
    ASSERT_TRUE(waitForStatus(VPNStatus::Connected, 90s)) << printedText();
    EXPECT_TRUE(pingAnswers(inner, 1));

    stopTheTunnel();
    EXPECT_FALSE(tableExists());
    EXPECT_TRUE(pingAnswers(internetV4, 1)) << "the stop lifted the block";
}

TEST_F(KillSwitchTest, WithTheKillSwitchOffThereIsNoBlockAtAnyTime)
{
    Preferences::setKillSwitch(false);
    connectThroughTheTunnel();
    EXPECT_FALSE(tableExists());
    EXPECT_TRUE(pingAnswers(inner, 1));
    stopTheTunnel();
    EXPECT_FALSE(tableExists());
}

TEST_F(KillSwitchTest, ExcludedLocalNetworksGoPastTheTunnelAndOthersGoThroughIt)
{
    connectThroughTheTunnel();
    TunnelCounters before = TunnelCounters::now();
    EXPECT_TRUE(pingAnswers(localHost, 3));
    TunnelCounters after = TunnelCounters::now();
    EXPECT_EQ(after.sent, before.sent) << "the local host's traffic stayed out of the tunnel";
    stopTheTunnel();

    Preferences::setExcludeLocalNetworks(false);
    connectThroughTheTunnel();
    before = TunnelCounters::now();
    EXPECT_FALSE(pingAnswers(localHost, 2));
    after = TunnelCounters::now();
    EXPECT_GE(after.sent - before.sent, 2) << "the local host's traffic went into the tunnel";
    stopTheTunnel();
}

TEST_F(KillSwitchTest, TheHelperRefusesWhatIsNotAWellFormedRequestOfOurs)
{
    const QString helper = QStringLiteral(TRAFFIC_BLOCK_HELPER);
    for (const QByteArray &request :
         {QByteArray("flush ruleset\n"), QByteArray("morvane-traffic-block 1\nup\nkill-switch yes\n"),
          QByteArray("morvane-traffic-block 1\nup\nkill-switch yes\nexclude-local-networks no\nserver 1.2.3.4; flush ruleset\n")}) {
        QProcess process;
        process.start(helper);
        process.write(request);
        process.closeWriteChannel();
        ASSERT_TRUE(process.waitForFinished(10000));
        EXPECT_EQ(process.exitCode(), 64) << request.toStdString();
    }
    EXPECT_FALSE(tableExists());
    EXPECT_FALSE(run(helper, {QStringLiteral("--anything")}, "morvane-traffic-block 1\ndown\n").has_value())
        << "it takes no arguments";
}

// polkit on the lab's bus, with no session for anyone: whoever is not root needs an
// administrator's password, which nobody is there to give.
TEST_F(KillSwitchTest, ACallerPolkitDoesNotAuthoriseIsRefused)
{
    ASSERT_TRUE(run(QStringLiteral("mount"), {QStringLiteral("--bind"), QStringLiteral(TRAFFIC_BLOCK_POLKIT_ACTIONS),
                                              QStringLiteral("/usr/share/polkit-1/actions")}));
    QProcess polkit;
    polkit.start(QStringLiteral("/usr/lib/polkit-1/polkitd"), {QStringLiteral("--no-debug")});
    ASSERT_TRUE(polkit.waitForStarted(5000));
    ASSERT_TRUE(QTest::qWaitFor([] {
        return QDBusConnection::systemBus().interface()->isServiceRegistered(QStringLiteral("org.freedesktop.PolicyKit1"));
    }, 10000));
    const QByteArray block = "morvane-traffic-block 1\nup\nkill-switch yes\nexclude-local-networks no\n";
    const QString helper = QStringLiteral(TRAFFIC_BLOCK_HELPER);

    EXPECT_FALSE(run(QStringLiteral("setpriv"), {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                                 QStringLiteral("--clear-groups"), QStringLiteral("pkexec"), helper},
                     block));
    EXPECT_FALSE(tableExists());

    EXPECT_TRUE(run(QStringLiteral("pkexec"), {helper}, block)) << "root is let through";
    EXPECT_TRUE(tableExists());
}

} // namespace

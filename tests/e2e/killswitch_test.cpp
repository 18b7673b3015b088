// The kill switch's traffic block, put up by the privileged helper around a real tunnel: what
// leaves the client, seen from the responder, while the tunnel is down, and what the local
// network switch does to the local host's traffic.

#include "tunnelfixture.h"

#include "regionjson.h"
#include "testcertificate.h"

#include "platform/vpn/trafficblockingvpnbackend.h"
#include "service/client.h"

#include <QDBusConnectionInterface>
#include <QHostAddress>
#include <QNetworkAccessManager>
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
            std::make_unique<NetworkManagerVPNBackend>(), apiHost,
            std::make_unique<TrafficBlockHelper>(QStringList{QStringLiteral(TRAFFIC_BLOCK_HELPER)}));
    }

    // The lab names its servers in /etc/hosts; behind a real block no name can be looked up.
    static void forgetEveryName()
    {
        QFile hosts(QStringLiteral("/etc/hosts"));
        ASSERT_TRUE(hosts.open(QIODevice::WriteOnly | QIODevice::Truncate));
        hosts.write("127.0.0.1 localhost\n");
    }

    // Traffic into the tunnel, which a dead server cannot answer: the application notices.
    void sendTrafficIntoTheTunnel()
    {
        traffic.start(QStringLiteral("ping"), {QStringLiteral("-n"), QStringLiteral("-q"), QStringLiteral("-i"),
                                               QStringLiteral("0.5"), inner});
        ASSERT_TRUE(traffic.waitForStarted(5000));
    }

    void stopTraffic()
    {
        traffic.kill();
        traffic.waitForFinished(5000);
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

    QString apiHost = QStringLiteral("127.0.0.1");
    QProcess traffic;
};

TEST_F(KillSwitchTest, WhileTheTunnelIsDownOnlyIKELeavesAndOnDemandBringsItBackThroughTheBlock)
{
    connectThroughTheTunnel();
    EXPECT_TRUE(tableExists());
    EXPECT_TRUE(pingAnswers(inner, 1));
    // Reconnecting must do without looking the server's name up.
    forgetEveryName();
    EXPECT_FALSE(pingAnswers(internetV6, 1)) << "the tunnel carries no IPv6, so IPv6 does not leave at all";

    sendTrafficIntoTheTunnel();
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
    stopTraffic();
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

// The tunnel's devices by their kernel index: one that went down and came back has a new one.
QStringList tunnelDevices()
{
    QStringList devices;
    for (const QString &device : QDir(QStringLiteral("/sys/class/net")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile index(QStringLiteral("/sys/class/net/%1/ifindex").arg(device));
        if (device.startsWith(QStringLiteral("ipsec")) && index.open(QIODevice::ReadOnly))
            devices << device + QLatin1Char(' ') + QString::fromLatin1(index.readAll().trimmed());
    }
    return devices;
}

// A run that ends while the tunnel is up leaves the block and NetworkManager's tunnel standing.
// The next run takes both over as they are: it neither starts the tunnel afresh nor lets the
// block fall for a moment, the window shows the tunnel connected, and the button ends both.
TEST_F(KillSwitchTest, TheNextRunTakesTheRunningTunnelAndTheBlockOverWithoutADrop)
{
    connectThroughTheTunnel();
    const QStringList devices = tunnelDevices();
    ASSERT_FALSE(devices.isEmpty());

    const size_t seenBefore = statuses.size();
    VPNManager::shared().installBackend(backend());
    MorvaneController nextRun;
    nextRun.initialize();
    ASSERT_TRUE(QTest::qWaitFor([&] { return nextRun.connected() == VPNStatus::Connected; }, 15000)) << printedText();
    const std::vector<qint64> seen(statuses.begin() + qsizetype(seenBefore), statuses.end());
    EXPECT_EQ(std::count(seen.begin(), seen.end(), VPNStatus::Disconnected), 0) << "the window showed the tunnel down";
    EXPECT_FALSE(printed.contains(QStringLiteral("The kill switch is holding traffic since the last run: starting the tunnel again")))
        << printedText();
    EXPECT_TRUE(pingAnswers(inner, 1));
    EXPECT_EQ(tunnelDevices(), devices) << "the same tunnel, never brought down";
    EXPECT_TRUE(tableExists());
    EXPECT_FALSE(pingAnswers(internetV6, 1)) << "the block stands";

    nextRun.doConnect();
    ASSERT_TRUE(QTest::qWaitFor([&] { return nextRun.connected() == VPNStatus::Disconnected; }, 15000)) << printedText();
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

// The block lets out the networks the machine is on: it follows when the machine joins another
// network and leaves one, while it stands.
TEST_F(KillSwitchTest, TheLocalNetworksLetOutFollowTheAddressesWhileTheBlockStands)
{
    connectThroughTheTunnel();
    const auto table = [] {
        return QString::fromUtf8(run(QStringLiteral("nft"), {QStringLiteral("list"), QStringLiteral("table"),
                                                             QStringLiteral("inet"), QStringLiteral("morvane")})
                                     .value_or(QByteArray()));
    };
    ASSERT_TRUE(table().contains(QStringLiteral("192.168.77.0/24"))) << table().toStdString();
    const QString link = QStringLiteral("vlan");
    ASSERT_TRUE(run(QStringLiteral("ip"), {QStringLiteral("address"), QStringLiteral("add"), QStringLiteral("192.168.88.2/24"),
                                           QStringLiteral("dev"), link}));
    ASSERT_TRUE(run(QStringLiteral("ip"), {QStringLiteral("address"), QStringLiteral("del"), QStringLiteral("192.168.77.2/24"),
                                           QStringLiteral("dev"), link}));
    EXPECT_TRUE(QTest::qWaitFor([&] {
        const QString now = table();
        return now.contains(QStringLiteral("192.168.88.0/24")) && !now.contains(QStringLiteral("192.168.77.0/24"));
    }, 15000)) << table().toStdString() << printedText();
    EXPECT_TRUE(pingAnswers(inner, 1)) << "the tunnel carries on";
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

// The service's API host is the internet host beyond the responder, reached by name over HTTPS
// on its port 443, which the lab leads on to the service this test serves: the service's requests
// meet the block as a real service's would.
class FreshConnectTest : public KillSwitchTest {
protected:
    FreshConnectTest() { apiHost = labValue("MORVANE_E2E_API_HOST"); }

    void SetUp() override
    {
        ASSERT_EQ(apiHost, TestCertificate::hostName) << "the service's certificate names the lab's API host";
        KillSwitchTest::SetUp();
        const QString socket = labValue("MORVANE_E2E_API_SOCKET");
        m_relay.start(QStringLiteral("socat"), {QStringLiteral("UNIX-LISTEN:%1,fork,unlink-early").arg(socket),
                                                QStringLiteral("TCP:127.0.0.1:%1").arg(api.port())});
        ASSERT_TRUE(m_relay.waitForStarted(5000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(socket); }, 5000));
        trustCertificate(TestCertificate::forHostName().certificate());
        Client::overrideServerPath(QStringLiteral("https://%1/api/").arg(apiHost));
    }

    void TearDown() override
    {
        Client::shared().networkAccessManager().clearConnectionCache();
        m_relay.kill();
        m_relay.waitForFinished(5000);
        api.stop();
        KillSwitchTest::TearDown();
    }

    // Whether the service was asked for `target` after its first `skipped` requests.
    bool askedFor(const QByteArray &target, qsizetype skipped) const
    {
        const QList<RecordedRequest> requests = api.requests();
        return std::any_of(requests.begin() + skipped, requests.end(),
                           [&](const RecordedRequest &request) { return request.target == target; });
    }

    LoopbackService api{TestCertificate::forHostName()};

private:
    QProcess m_relay;
};

// The tunnel died and the block stands; the user picks another region, whose server is new to
// the block and whose name no lookup can find: the connect fetches its configuration from the
// service through the block, and the tunnel comes up to the new server through it.
TEST_F(FreshConnectTest, AnotherRegionPickedAfterTheTunnelDiedConnectsThroughTheBlock)
{
    const QString secondServer = labValue("MORVANE_E2E_SECOND_SERVER");
    const QString secondAddress = labValue("MORVANE_E2E_SECOND_SERVER_ADDRESS");
    constexpr qint64 secondConfigId = configId + 1;
    nlohmann::json first = regionJSON(configId, QStringLiteral("Chile"));
    first["server_domain"] = server.toStdString();
    nlohmann::json second = regionJSON(secondConfigId, QStringLiteral("Peru"));
    second["server_domain"] = secondServer.toStdString();
    second["ip"] = secondAddress.toStdString();
    const QString password = labValue("MORVANE_E2E_EAP_PASSWORD");
    api.setReply("/api/users/me/regions", ScriptedReply::json(dump(nlohmann::json::array({first, second}))));
    api.setReply("/api/config/ipsec/" + QByteArray::number(configId), configurationReply(password, server));
    api.setReply("/api/config/ipsec/" + QByteArray::number(secondConfigId), configurationReply(password, secondServer));

    controller.loadRegions();
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.regions().size() == 2; }, 10000)) << printedText();
    connectThroughTheTunnel();
    QElapsedTimer sinceTheLastLookup;
    sinceTheLastLookup.start();
    EXPECT_TRUE(tableExists());
    forgetEveryName();

    sendTrafficIntoTheTunnel();
    ASSERT_TRUE(run(labValue("MORVANE_E2E_SERVER_CUT")));
    ASSERT_TRUE(waitForStatus(VPNStatus::Reasserting, 25s)) << printedText();
    ASSERT_TRUE(waitForStatus(VPNStatus::Disconnected, 60s)) << printedText();
    stopTraffic();
    EXPECT_TRUE(tableExists());

    // Qt keeps what it looked a name up to for a minute. The person picks the region later than
    // that, between two of on-demand's attempts, when nothing but the block knows the API host's
    // addresses any more.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return sinceTheLastLookup.hasExpired(61000) && controller.connected() == VPNStatus::Disconnected;
    }, 150000)) << printedText();

    // Connections the service's client kept open may have died with the tunnel: the connect opens its own.
    Client::shared().networkAccessManager().clearConnectionCache();
    const qsizetype askedBefore = api.requestCount();
    QElapsedTimer connecting;
    connecting.start();
    controller.didSelectRegion(secondConfigId);
    ASSERT_TRUE(waitForStatus(VPNStatus::Connected, 90s)) << printedText();
    std::cout << "the connect behind the block took " << connecting.elapsed() << " ms" << std::endl;
    EXPECT_TRUE(askedFor("/api/config/ipsec/" + QByteArray::number(secondConfigId), askedBefore))
        << "the configuration came from the service while the block stood";
    EXPECT_TRUE(pingAnswers(inner, 1));
    EXPECT_TRUE(storedConnections().contains(secondAddress)) << "the tunnel's service knows the new server by its address";
    EXPECT_TRUE(tableExists());

    stopTheTunnel();
    EXPECT_FALSE(tableExists());
}

} // namespace

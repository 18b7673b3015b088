#include "vpnenvironment.h"

#include "platform/network/hostaddresspins.h"
#include "platform/output/diagnostics.h"
#include "platform/vpn/serveraddressbook.h"
#include "platform/vpn/trafficblockingvpnbackend.h"
#include "platform/vpn/vpnstatus.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>

#include <gtest/gtest.h>

using namespace morvane;
using namespace morvane::test;

namespace {

const std::string header = "morvane-traffic-block 1\n";
const std::string down = header + "down\n";

// The tunnel's service as the next run finds it when the last run left the tunnel up: the loading
// of the profile comes across the running tunnel and says so before it completes.
class TunnelLeftRunning final : public VPNBackend {
public:
    explicit TunnelLeftRunning(VPNProfile saved)
        : m_saved(std::move(saved))
    {
    }

    void loadProfile(LoadCompletion completion) override
    {
        m_status = VPNStatus::Connected;
        emit statusChanged();
        QTimer::singleShot(0, this, [this, completion] { completion(m_saved, std::nullopt); });
    }
    void saveProfile(const VPNProfile &profile, Completion completion) override
    {
        m_saved = profile;
        QTimer::singleShot(0, this, [completion] { completion(std::nullopt); });
    }
    void removeProfile(Completion completion) override
    {
        QTimer::singleShot(0, this, [completion] { completion(std::nullopt); });
    }
    std::optional<Error> startTunnel() override
    {
        ++starts;
        return std::nullopt;
    }
    void stopTunnel() override {}
    qint64 status() const override { return m_status; }
    std::optional<Error> lastDisconnectError() const override { return std::nullopt; }

    int starts = 0;

private:
    VPNProfile m_saved;
    qint64 m_status = VPNStatus::Invalid;
};

// The block's wrapper around a simulated tunnel, with the stand-in helper: what the helper is
// sent, and the record it keeps, are files in a folder of the test's own.
class TrafficBlockingVPNBackendTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        qputenv("STAND_IN_LOG", logPath().toLocal8Bit());
        qputenv("STAND_IN_RECORD", recordPath().toLocal8Bit());
        qunsetenv("STAND_IN_EXIT");
        setDiagnosticsSink([this](const QString &line) { printed << line; });
    }

    void TearDown() override
    {
        backend.reset();
        ServerAddressBook::shared().replace({});
        setDiagnosticsSink({});
    }

    // A new backend over the same saved profile and record, as the next run of the program.
    void start(QStringList helperCommand = {QStringLiteral(TRAFFIC_BLOCK_STAND_IN)},
               const QString &apiHost = QStringLiteral("127.0.0.1"))
    {
        backend.reset();
        auto tunnel = std::make_unique<SimulatedVPNBackend>(m_folder.filePath(QStringLiteral("profile.json")));
        tunnelBackend = tunnel.get();
        auto watcher = std::make_unique<LinkWatcher>();
        links = watcher.get();
        backend = std::make_unique<TrafficBlockingVPNBackend>(std::move(tunnel), apiHost,
                                                              std::make_unique<TrafficBlockHelper>(helperCommand),
                                                              recordPath(), std::move(watcher));
    }

    // The next run, over a tunnel the last one left running.
    TunnelLeftRunning *startOverRunningTunnel(const VPNProfile &saved)
    {
        backend.reset();
        auto tunnel = std::make_unique<TunnelLeftRunning>(saved);
        TunnelLeftRunning *running = tunnel.get();
        backend = std::make_unique<TrafficBlockingVPNBackend>(
            std::move(tunnel), QStringLiteral("127.0.0.1"),
            std::make_unique<TrafficBlockHelper>(QStringList{QStringLiteral(TRAFFIC_BLOCK_STAND_IN)}), recordPath(),
            std::make_unique<LinkWatcher>());
        return running;
    }

    void startWithApiHost(const QString &apiHost) { start({QStringLiteral(TRAFFIC_BLOCK_STAND_IN)}, apiHost); }

    static VPNProfile profileFor(const QString &server)
    {
        VPNProfile named = profile(true, false);
        named.protocolConfiguration->serverAddress = server;
        std::dynamic_pointer_cast<VPNProtocolIKEv2>(named.protocolConfiguration)->remoteIdentifier.reset();
        return named;
    }

    // The profile as the tunnel's service keeps it.
    std::shared_ptr<VPNProtocolIKEv2> savedProtocol()
    {
        std::optional<VPNProfile> saved;
        tunnelBackend->loadProfile([&](std::optional<VPNProfile> profile, std::optional<Error>) { saved = profile; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return saved.has_value(); }, 5000));
        return saved ? std::dynamic_pointer_cast<VPNProtocolIKEv2>(saved->protocolConfiguration) : nullptr;
    }

    static VPNProfile profile(bool killSwitch, bool excludeLocalNetworks)
    {
        auto ikev2 = sampleIKEv2Protocol();
        ikev2->serverAddress = QStringLiteral("198.51.100.7");
        ikev2->includeAllNetworks = killSwitch;
        ikev2->excludeLocalNetworks = excludeLocalNetworks;
        return VPNProfile{ikev2, {OnDemandRuleConnect{}}, killSwitch, QStringLiteral("Morvane"), true};
    }

    std::optional<Error> save(const VPNProfile &saved)
    {
        return awaitCompletion([&](auto done) { backend->saveProfile(saved, done); });
    }

    std::optional<Error> load()
    {
        return awaitCompletion([&](auto done) {
            backend->loadProfile([done](std::optional<VPNProfile>, std::optional<Error> error) { done(error); });
        });
    }

    // Every request the helper was sent so far.
    std::vector<std::string> requests() const
    {
        QFile log(logPath());
        std::vector<std::string> sent;
        if (!log.open(QIODevice::ReadOnly))
            return sent;
        const QByteArray all = log.readAll();
        for (qsizetype from = 0, end; (end = all.indexOf("--\n", from)) >= 0; from = end + 3)
            sent.push_back(all.mid(from, end - from).toStdString());
        return sent;
    }

    bool waitForRequests(size_t count) const
    {
        return QTest::qWaitFor([&] { return requests().size() >= count; }, 10000);
    }

    QString logPath() const { return m_folder.filePath(QStringLiteral("requests")); }
    QString recordPath() const { return m_folder.filePath(QStringLiteral("record")); }

    std::unique_ptr<TrafficBlockingVPNBackend> backend;
    SimulatedVPNBackend *tunnelBackend = nullptr;
    LinkWatcher *links = nullptr;
    QStringList printed;

private:
    QTemporaryDir m_folder;
};

const std::string blockWithLocalNetworks = header + "up\nkill-switch yes\nexclude-local-networks yes\n"
                                                    "server 198.51.100.7\napi 127.0.0.1\n";
const std::string localNetworksOnly = header + "up\nkill-switch no\nexclude-local-networks yes\n";

TEST_F(TrafficBlockingVPNBackendTest, TheBlockStandsBeforeTheTunnelStartsAndFallsWhenTheKillSwitchIsSavedOff)
{
    start();
    ASSERT_EQ(save(profile(true, true)), std::nullopt);
    EXPECT_EQ(requests(), std::vector<std::string>{blockWithLocalNetworks}) << "up before the save completes";

    ASSERT_EQ(backend->startTunnel(), std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return backend->status() == VPNStatus::Connected; }, 5000));
    tunnelBackend->dropTunnel();
    ASSERT_EQ(backend->startTunnel(), std::nullopt);
    EXPECT_EQ(requests().size(), 1u) << "connecting, dropping and reconnecting leave the block as it stands";

    // The user's stop: the profile is saved with the kill switch off, then the tunnel stops.
    ASSERT_EQ(save(profile(false, true)), std::nullopt);
    backend->stopTunnel();
    ASSERT_TRUE(waitForRequests(3));
    EXPECT_EQ(requests(), (std::vector<std::string>{blockWithLocalNetworks, localNetworksOnly, down}));
    EXPECT_FALSE(QFile::exists(recordPath()));
}

TEST_F(TrafficBlockingVPNBackendTest, TheTunnelServiceGetsTheServerByTheAddressFoundBeforeTheBlock)
{
    start();
    VPNProfile named = profile(true, false);
    named.protocolConfiguration->serverAddress = QStringLiteral("localhost");
    std::dynamic_pointer_cast<VPNProtocolIKEv2>(named.protocolConfiguration)->remoteIdentifier.reset();
    ASSERT_EQ(save(named), std::nullopt);

    const auto ikev2 = savedProtocol();
    ASSERT_TRUE(ikev2);
    EXPECT_TRUE(ikev2->serverAddress == QStringLiteral("127.0.0.1") || ikev2->serverAddress == QStringLiteral("::1"))
        << ikev2->serverAddress.value_or(QString()).toStdString();
    EXPECT_EQ(ikev2->remoteIdentifier, QStringLiteral("localhost")) << "the server still proves its name";
    EXPECT_EQ(named.protocolConfiguration->serverAddress, QStringLiteral("localhost")) << "the caller's profile is untouched";
}

// Lines of the request that start with `key`.
std::vector<std::string> linesOf(const std::string &request, const std::string &key)
{
    std::vector<std::string> lines;
    for (qsizetype from = 0, end; (end = qsizetype(request.find('\n', size_t(from)))) >= 0; from = end + 1)
        if (request.compare(size_t(from), key.size(), key) == 0)
            lines.push_back(request.substr(size_t(from), size_t(end - from)));
    return lines;
}

// No name can be looked up behind the block: the service's API host is reached at the addresses
// the block lets through, for as long as it stands.
TEST_F(TrafficBlockingVPNBackendTest, WhileTheBlockStandsTheAPIHostIsReachedAtItsAddresses)
{
    startWithApiHost(QStringLiteral("localhost"));
    ASSERT_EQ(save(profile(true, false)), std::nullopt);
    ASSERT_EQ(requests().size(), 1u);
    const std::vector<std::string> api = linesOf(requests()[0], "api ");
    ASSERT_FALSE(api.empty());
    const QList<QHostAddress> pinned = HostAddressPins::shared().addressesOf(QStringLiteral("localhost"));
    ASSERT_EQ(size_t(pinned.size()), api.size());
    EXPECT_EQ("api " + pinned.first().toString().toStdString(), api.front());

    ASSERT_EQ(save(profile(false, false)), std::nullopt);
    ASSERT_TRUE(waitForRequests(2));
    EXPECT_TRUE(HostAddressPins::shared().addressesOf(QStringLiteral("localhost")).isEmpty()) << "lifted with the block";

    // The next run finds the block standing, and the API host's addresses with it.
    ASSERT_EQ(save(profile(true, false)), std::nullopt);
    startWithApiHost(QStringLiteral("localhost"));
    EXPECT_EQ(HostAddressPins::shared().addressesOf(QStringLiteral("localhost")), pinned);
    backend.reset();
    EXPECT_TRUE(HostAddressPins::shared().addressesOf(QStringLiteral("localhost")).isEmpty());
}

// A connect to another server while the block stands (the tunnel died, the user picks another
// region): its address comes from the region list, and the API host keeps the block's addresses.
TEST_F(TrafficBlockingVPNBackendTest, AServerNewToTheStandingBlockIsLetThroughAtTheRegionListsAddress)
{
    startWithApiHost(QStringLiteral("localhost"));
    ASSERT_EQ(save(profileFor(QStringLiteral("198.51.100.7"))), std::nullopt);
    ServerAddressBook::shared().replace(ServerAddressBook::readable(
        {{QStringLiteral("vpn-b.morvane.test"), QStringLiteral("203.0.113.9")},
         {QStringLiteral("vpn-c.morvane.test"), QStringLiteral("not an address")}}));

    ASSERT_EQ(save(profileFor(QStringLiteral("VPN-B.morvane.test"))), std::nullopt);
    ASSERT_EQ(requests().size(), 2u);
    EXPECT_EQ(linesOf(requests()[1], "server "), std::vector<std::string>{"server 203.0.113.9"});
    EXPECT_EQ(linesOf(requests()[1], "api "), linesOf(requests()[0], "api "));
    const auto ikev2 = savedProtocol();
    ASSERT_TRUE(ikev2);
    EXPECT_EQ(ikev2->serverAddress, QStringLiteral("203.0.113.9"));
    EXPECT_EQ(ikev2->remoteIdentifier, QStringLiteral("VPN-B.morvane.test")) << "the server still proves its name";

    // A name nothing knows lets no tunnel through, and says so.
    ASSERT_EQ(save(profileFor(QStringLiteral("vpn-c.morvane.test"))), std::nullopt);
    ASSERT_EQ(requests().size(), 3u);
    EXPECT_TRUE(linesOf(requests()[2], "server ").empty());
    EXPECT_EQ(linesOf(requests()[2], "api "), linesOf(requests()[0], "api "));
    EXPECT_EQ(printed.filter(QStringLiteral("found no address for the VPN server \"vpn-c.morvane.test\"")).size(), 1)
        << printed.join('\n').toStdString();
}

TEST_F(TrafficBlockingVPNBackendTest, BeforeTheBlockARegionListsAddressStandsInForALookupThatFindsNothing)
{
    start();
    ServerAddressBook::shared().replace(
        ServerAddressBook::readable({{QStringLiteral("vpn-b.morvane.test"), QStringLiteral("2001:db8::9")}}));
    ASSERT_EQ(save(profileFor(QStringLiteral("vpn-b.morvane.test"))), std::nullopt);
    ASSERT_EQ(requests().size(), 1u);
    EXPECT_EQ(linesOf(requests()[0], "server "), std::vector<std::string>{"server 2001:db8::9"});
}

TEST_F(TrafficBlockingVPNBackendTest, WithTheKillSwitchOffOnlyTheLocalNetworksGoPastTheTunnelWhileItIsAskedFor)
{
    start();
    ASSERT_EQ(save(profile(false, true)), std::nullopt);
    EXPECT_TRUE(requests().empty()) << "no block for a profile without the kill switch";

    ASSERT_EQ(backend->startTunnel(), std::nullopt);
    ASSERT_TRUE(waitForRequests(1));
    backend->stopTunnel();
    ASSERT_TRUE(waitForRequests(2));
    EXPECT_EQ(requests(), (std::vector<std::string>{localNetworksOnly, down}));

    ASSERT_EQ(save(profile(false, false)), std::nullopt);
    ASSERT_EQ(backend->startTunnel(), std::nullopt);
    runEventLoopTurns(3);
    EXPECT_EQ(requests().size(), 2u) << "nothing to change when local networks go through the tunnel";
}

// The helper reads the local networks when it puts the block up: once the machine is on other
// networks, the standing block is asked for again.
TEST_F(TrafficBlockingVPNBackendTest, AStandingBlockFollowsTheLocalNetworksWhenTheAddressesChange)
{
    start();
    ASSERT_EQ(save(profile(true, true)), std::nullopt);
    emit links->addressesChanged();
    ASSERT_TRUE(waitForRequests(2));
    EXPECT_EQ(requests(), (std::vector<std::string>{blockWithLocalNetworks, blockWithLocalNetworks}));

    // Without local networks in the block there is nothing to follow.
    ASSERT_EQ(save(profile(true, false)), std::nullopt);
    emit links->addressesChanged();
    ASSERT_EQ(save(profile(false, false)), std::nullopt);
    ASSERT_TRUE(waitForRequests(4));
    EXPECT_EQ(requests().size(), 4u);
    EXPECT_EQ(requests().back(), down);
}

TEST_F(TrafficBlockingVPNBackendTest, RemovingTheProfileLiftsTheBlock)
{
    start();
    ASSERT_EQ(save(profile(true, false)), std::nullopt);
    ASSERT_EQ(awaitCompletion([&](auto done) { backend->removeProfile(done); }), std::nullopt);
    ASSERT_EQ(requests().size(), 2u);
    EXPECT_EQ(requests()[1], down);
}

// A run that ends while the tunnel is wanted leaves the block standing; the next one keeps it
// and starts the tunnel, so the button can stop it, or lifts it when the profile no longer wants it.
TEST_F(TrafficBlockingVPNBackendTest, TheNextRunKeepsALeftBlockForAWantedTunnelAndStartsItOrLiftsIt)
{
    start();
    ASSERT_EQ(save(profile(true, true)), std::nullopt);
    ASSERT_TRUE(QFile::exists(recordPath()));

    start();
    ASSERT_EQ(load(), std::nullopt);
    EXPECT_EQ(requests().size(), 1u) << "the block stands as it was, with the addresses it had";
    EXPECT_EQ(tunnelBackend->startRequestCount(), 1);
    EXPECT_TRUE(printed.contains(QStringLiteral("The kill switch is holding traffic since the last run: starting the tunnel again")))
        << printed.join('\n').toStdString();

    // The profile was changed by a run that could not lift the block.
    qputenv("STAND_IN_EXIT", "1");
    ASSERT_EQ(save(profile(false, true)), std::nullopt);
    qunsetenv("STAND_IN_EXIT");
    ASSERT_TRUE(QFile::exists(recordPath()));

    start();
    ASSERT_EQ(load(), std::nullopt);
    ASSERT_TRUE(waitForRequests(3));
    EXPECT_EQ(requests()[2], down);
    EXPECT_EQ(tunnelBackend->startRequestCount(), 0);
}

// The tunnel is found running before the saved profile says what it wants: the left block is not
// touched meanwhile, and the tunnel is taken over as it is, not started again.
TEST_F(TrafficBlockingVPNBackendTest, ATunnelFoundRunningDuringTheFirstLoadKeepsTheLeftBlockStanding)
{
    start();
    ASSERT_EQ(save(profile(true, true)), std::nullopt);
    ASSERT_TRUE(QFile::exists(recordPath()));

    TunnelLeftRunning *running = startOverRunningTunnel(profile(true, true));
    ASSERT_EQ(load(), std::nullopt);
    EXPECT_EQ(running->starts, 0);
    EXPECT_FALSE(printed.contains(QStringLiteral("The kill switch is holding traffic since the last run: starting the tunnel again")));

    // Saved again as it was, the block has nothing to change; the helper runs one request after
    // the other, so one sent during the load would be logged by the time the save completes.
    ASSERT_EQ(save(profile(true, true)), std::nullopt);
    EXPECT_EQ(requests().size(), 1u) << "the block never fell";
}

TEST_F(TrafficBlockingVPNBackendTest, AFailedChangeIsSaidAndTheSaveStillCompletes)
{
    start();
    qputenv("STAND_IN_EXIT", "126");
    EXPECT_EQ(save(profile(true, false)), std::nullopt);
    EXPECT_TRUE(printed.filter(QStringLiteral("The kill switch could not change the traffic block: the system did not allow")).size() == 1)
        << printed.join('\n').toStdString();
}

TEST_F(TrafficBlockingVPNBackendTest, WithoutTheHelperTheTunnelWorksAndTheLackIsSaidOnce)
{
    start({QStringLiteral("/nonexistent/pkexec"), QStringLiteral("/nonexistent/helper")});
    EXPECT_EQ(save(profile(true, true)), std::nullopt);
    ASSERT_EQ(backend->startTunnel(), std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return backend->status() == VPNStatus::Connected; }, 5000));
    EXPECT_EQ(save(profile(true, true)), std::nullopt);
    EXPECT_EQ(printed.filter(QStringLiteral("The kill switch cannot block traffic on this system")).size(), 1)
        << printed.join('\n').toStdString();
}

} // namespace

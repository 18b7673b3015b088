// The tunnel on a desktop that lives beside the application: NetworkManager restarted under it or
// started after it, the tunnel brought up and down with nmcli, the connection deleted outside.
// Run by tests/e2e/tunnel-lab inside the client's namespaces.

#include "tunnelfixture.h"

#include "platform/vpn/systemvpnservice.h"
#include "platform/vpn/unavailablevpnbackend.h"
#include "platform/vpn/vpnerror.h"

#include <QNetworkInterface>
#include <QTimer>

using namespace morvane;
using namespace morvane::test;

namespace {

using namespace std::chrono_literals;

const QString outerAddress = QStringLiteral("198.18.0.2");

// Runs a program to its end while the application goes on (NetworkManager may ask its agent for
// the password meanwhile); its standard output, trimmed, or nothing when it failed.
std::optional<QString> run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 60000)
        || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

std::optional<QString> nmcli(const QStringList &arguments)
{
    return run(QStringLiteral("nmcli"), arguments);
}

// Watches the host's wired link while it lives: whether it ever lost its address.
class OuterLinkWatch {
public:
    OuterLinkWatch()
    {
        QObject::connect(&m_sampling, &QTimer::timeout, [this] {
            if (!hasAddress())
                ++m_missing;
        });
        m_sampling.start(50);
    }

    static bool hasAddress()
    {
        for (const QNetworkAddressEntry &entry : QNetworkInterface::interfaceFromName(QStringLiteral("vcli")).addressEntries())
            if (entry.ip().toString() == outerAddress)
                return true;
        return false;
    }

    // Samples taken while the address was gone.
    int missing() const { return m_missing; }

private:
    QTimer m_sampling;
    int m_missing = 0;
};

// Runs `atFirstState` when NetworkManager first tells of a VPN's state, in the same turn.
class OutsideStart : public QObject {
    Q_OBJECT

public:
    std::function<void()> atFirstState;

public slots:
    void vpnStateChanged(const QDBusMessage &)
    {
        if (const std::function<void()> run = std::exchange(atFirstState, {}))
            run();
    }
};

class OutsideChangesTest : public TunnelTest {
protected:
    static QString uuid() { return NetworkManagerProfile::connectionUuid(NetworkManagerVPNBackend::currentUserName()); }

    static bool networkManager(const QString &command)
    {
        return run(labValue("MORVANE_E2E_NETWORKMANAGER"), {command}).has_value();
    }

    // The state NetworkManager gives the lab's wired connection.
    static QString outerState()
    {
        return nmcli({QStringLiteral("-g"), QStringLiteral("GENERAL.STATE"), QStringLiteral("connection"),
                      QStringLiteral("show"), QStringLiteral("outer")})
            .value_or(QStringLiteral("(nmcli failed)"));
    }

    // How many active connections carry ours.
    static int activeOfOurs()
    {
        const QString active = nmcli({QStringLiteral("-g"), QStringLiteral("UUID"), QStringLiteral("connection"),
                                      QStringLiteral("show"), QStringLiteral("--active")})
                                   .value_or(QString());
        return int(active.split(QLatin1Char('\n')).count(uuid()));
    }

    void stopWithTheButton()
    {
        controller.doConnect();
        ASSERT_TRUE(waitForStatus(VPNStatus::Disconnected, 15s)) << printedText();
    }

    VPNConnection &connection() { return VPNManager::shared().connection(); }
};

TEST_F(OutsideChangesTest, NetworkManagerRestartedIsFollowedAndOnlyOurTunnelComesBack)
{
    const OuterLinkWatch outer;
    connectThroughTheTunnel();
    stopWithTheButton();

    // While idle: nothing to show, and the next connect works.
    ASSERT_TRUE(networkManager(QStringLiteral("stop")));
    ASSERT_TRUE(networkManager(QStringLiteral("start")));
    EXPECT_EQ(controller.connected(), VPNStatus::Disconnected);
    connectThroughTheTunnel();
    EXPECT_TRUE(pingAnswers(inner, 1));

    // While connected: the status says at once that the tunnel is out of reach, and on-demand
    // brings it back once NetworkManager is.
    const size_t seenBefore = statuses.size();
    QElapsedTimer sinceStop;
    sinceStop.start();
    ASSERT_TRUE(networkManager(QStringLiteral("stop")));
    ASSERT_TRUE(waitForStatus(VPNStatus::Disconnected, 2s)) << printedText();
    std::cout << "NetworkManager stopped: disconnected after " << sinceStop.elapsed() << " ms" << std::endl;
    EXPECT_EQ(connection().lastDisconnectError(),
              vpnError(VPNErrorCode::ConnectionFailed, QStringLiteral("NetworkManager stopped while it ran the VPN.")));
    EXPECT_EQ(controller.connected(), VPNStatus::Disconnected) << "nothing to do while NetworkManager is away";

    QElapsedTimer sinceStart;
    sinceStart.start();
    ASSERT_TRUE(networkManager(QStringLiteral("start")));
    ASSERT_TRUE(waitForStatus(VPNStatus::Connected, 60s)) << printedText();
    std::cout << "NetworkManager started: connected again after " << sinceStart.elapsed() << " ms" << std::endl;
    EXPECT_EQ(activeOfOurs(), 1);
    EXPECT_TRUE(pingAnswers(inner, 1)) << "our tunnel is back";
    EXPECT_EQ(outerState(), QStringLiteral("activated"));
    EXPECT_EQ(std::count(statuses.begin() + qsizetype(seenBefore), statuses.end(), VPNStatus::Invalid), 0);

    stopWithTheButton();
    EXPECT_EQ(activeOfOurs(), 0);
    EXPECT_EQ(outerState(), QStringLiteral("activated")) << "the button stopped nothing but our tunnel";
    EXPECT_TRUE(OuterLinkWatch::hasAddress());
    EXPECT_EQ(outer.missing(), 0) << "the wired link kept its address throughout";
}

TEST_F(OutsideChangesTest, ATunnelStartedOrStoppedWithNmcliIsShownAndTheButtonStopsIt)
{
    // On-demand would start again a tunnel stopped from outside.
    Preferences::setKillSwitch(false);
    connectThroughTheTunnel();
    stopWithTheButton();

    QElapsedTimer sinceUp;
    sinceUp.start();
    ASSERT_TRUE(nmcli({QStringLiteral("connection"), QStringLiteral("up"), uuid()})) << printedText();
    ASSERT_TRUE(waitForStatus(VPNStatus::Connected, 1s)) << printedText();
    std::cout << "started with nmcli: connected after " << sinceUp.elapsed() << " ms" << std::endl;
    EXPECT_TRUE(pingAnswers(inner, 1));
    stopWithTheButton();
    EXPECT_EQ(activeOfOurs(), 0);

    ASSERT_TRUE(nmcli({QStringLiteral("connection"), QStringLiteral("up"), uuid()})) << printedText();
    ASSERT_TRUE(waitForStatus(VPNStatus::Connected, 1s)) << printedText();
    QElapsedTimer sinceDown;
    sinceDown.start();
    ASSERT_TRUE(nmcli({QStringLiteral("connection"), QStringLiteral("down"), uuid()})) << printedText();
    ASSERT_TRUE(waitForStatus(VPNStatus::Disconnected, 1s)) << printedText();
    std::cout << "stopped with nmcli: disconnected after " << sinceDown.elapsed() << " ms" << std::endl;
    EXPECT_EQ(connection().lastDisconnectError(), std::nullopt);

    // Started again before the first start was answered, then stopped: one tunnel, then none.
    ASSERT_EQ(connection().startVPNTunnel(), std::nullopt);
    connection().stopVPNTunnel();
    ASSERT_EQ(connection().startVPNTunnel(), std::nullopt);
    ASSERT_TRUE(waitForStatus(VPNStatus::Connected, 30s)) << printedText();
    EXPECT_EQ(activeOfOurs(), 1);
    stopWithTheButton();
    EXPECT_EQ(activeOfOurs(), 0) << "no activation left running unseen";

    // Started outside, and by the application while that start is under way but before the
    // application has heard of it: NetworkManager refuses the second as already active, and the
    // application takes up the running one.
    OutsideStart outside;
    std::optional<std::optional<Error>> started;
    outside.atFirstState = [&] { started = connection().startVPNTunnel(); };
    ASSERT_TRUE(QDBusConnection::systemBus().connect(NetworkManagerDBus::service, QString(),
                                                     NetworkManagerDBus::vpnConnectionInterface,
                                                     QStringLiteral("VpnStateChanged"), &outside,
                                                     SLOT(vpnStateChanged(QDBusMessage))));
    QProcess nmcliUp;
    nmcliUp.start(QStringLiteral("nmcli"), {QStringLiteral("connection"), QStringLiteral("up"), uuid()});
    ASSERT_TRUE(waitForStatus(VPNStatus::Connected, 5s)) << printedText();
    ASSERT_TRUE(started.has_value()) << "the application started while nmcli's start was under way";
    EXPECT_EQ(*started, std::nullopt);
    EXPECT_EQ(connection().lastDisconnectError(), std::nullopt);
    EXPECT_EQ(activeOfOurs(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return nmcliUp.state() == QProcess::NotRunning; }, 10000));
    stopWithTheButton();
    EXPECT_EQ(activeOfOurs(), 0);
}

TEST_F(OutsideChangesTest, AConnectionDeletedOutsideEndsOnDemandAndTheNextConnectWritesItAgain)
{
    connectThroughTheTunnel();
    ASSERT_TRUE(nmcli({QStringLiteral("connection"), QStringLiteral("delete"), uuid()}));
    ASSERT_TRUE(waitForStatus(VPNStatus::Invalid, 5s)) << printedText();
    EXPECT_EQ(connectionLookup().type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(connection().startVPNTunnel(), vpnError(VPNErrorCode::ConfigurationNotFound))
        << "on-demand has nothing left to start";

    connectThroughTheTunnel();
    EXPECT_EQ(connectionLookup().type(), QDBusMessage::ReplyMessage) << "written again";
    EXPECT_TRUE(pingAnswers(inner, 1));
    stopWithTheButton();
}

TEST_F(OutsideChangesTest, NetworkManagerStartedAfterTheApplicationIsWaitedFor)
{
    Preferences::setKillSwitch(false);
    ASSERT_TRUE(networkManager(QStringLiteral("stop")));
    // The application starts with one service and one secret agent: the fixture's goes first.
    VPNManager::shared().installBackend(std::make_unique<UnavailableVPNBackend>(vpnError(VPNErrorCode::ServiceUnavailable)));
    printed.clear();
    VPNManager::shared().installBackend(SystemVPNService::backend(QStringLiteral("127.0.0.1")));
    EXPECT_FALSE(printedText().find("No system VPN service was found") != std::string::npos)
        << "the service is there, only not running yet";

    controller.doConnect();
    const QString notRunning = QStringLiteral("Error loading VPN preferences: NetworkManager is not running.");
    ASSERT_TRUE(QTest::qWaitFor([&] { return printed.contains(notRunning); }, 5000)) << printedText();

    ASSERT_TRUE(networkManager(QStringLiteral("start")));
    connectThroughTheTunnel();
    EXPECT_TRUE(pingAnswers(inner, 1));
    stopWithTheButton();
}

} // namespace

#include "outsidechanges_test.moc"

// What connecting through the application costs on top of the work it cannot avoid, on a real
// tunnel. Run inside the tunnel lab, as root:
//
//   tests/e2e/tunnel-lab build/default/bin/tunnel_benchmark
//
// BM_ConnectThroughTheApp: the connect button's path to "connected" (profile load, the
//   configuration request, keychain writes, the password reference, the profile saved into
//   NetworkManager, the activation with the password from the secret agent, the status reaching
//   the controller).
// BM_ConnectDirectly: the reference: the configuration request's round trip, then NetworkManager's
//   update and activation of the same connection over D-Bus, until its VPN state is activated.
// BM_ConnectDisconnectCycles: 200 connects and disconnects through the application, with the
//   resident memory and the open file descriptors after the first and the last cycle.
#include "connection/morvanecontroller.h"
#include "connection/vpnhelper.h"
#include "platform/output/diagnostics.h"
#include "platform/vpn/networkmanagerdbus.h"
#include "platform/vpn/networkmanagerprofile.h"
#include "platform/vpn/networkmanagervpnbackend.h"
#include "platform/vpn/networkmanagervpnstate.h"
#include "platform/vpn/vpnmanager.h"
#include "platform/vpn/vpnstatus.h"
#include "processusage.h"
#include "service/client.h"
#include "service/preferences.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDeadlineTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStandardPaths>

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <thread>

using namespace morvane;

namespace {

constexpr qint64 configId = 7;

// Answers the configuration request with the lab's credentials, on a thread of its own.
class ConfigurationService {
public:
    ConfigurationService()
    {
        const QByteArray reply = QStringLiteral(R"({"radius_login": "%1", "radius_password": "%2", "server_domain": "%3"})")
                                     .arg(qEnvironmentVariable("MORVANE_E2E_EAP_USER"),
                                          qEnvironmentVariable("MORVANE_E2E_EAP_PASSWORD"),
                                          qEnvironmentVariable("MORVANE_E2E_SERVER"))
                                     .toUtf8();
        m_server.Get("/api/config/ipsec/" + std::to_string(configId),
                     [reply](const httplib::Request &, httplib::Response &response) {
                         response.set_content(reply.toStdString(), "application/json");
                     });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    ~ConfigurationService()
    {
        m_server.stop();
        m_thread.join();
    }

    QString url(const QString &path) const { return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_port).arg(path); }

private:
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
};

bool spinUntil(const std::function<bool()> &done, int milliseconds = 30000)
{
    const QDeadlineTimer deadline(milliseconds);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

// The application as a user has it: a controller whose connect toggle goes through the helper.
struct Application {
    ConfigurationService service;
    MorvaneController controller;

    Application()
    {
        VPNManager::shared().installBackend(std::make_unique<NetworkManagerVPNBackend>());
        Client::overrideServerPath(service.url(QStringLiteral("api/")));
        Preferences::setConfigId(configId);
        Preferences::setServer(qEnvironmentVariable("MORVANE_E2E_SERVER"));
        // Nothing may start the tunnel again behind the benchmark's back.
        Preferences::setKillSwitch(false);
        controller.initialize();
        spinUntil([this] { return controller.connected() == VPNStatus::Disconnected; });
    }

    bool toggleUntil(qint64 status)
    {
        controller.doConnect();
        return spinUntil([&] { return controller.connected() == status; });
    }
};

Application *runningApplication = nullptr;

Application &application()
{
    return *runningApplication;
}

// NetworkManager's VPN states as they arrive, per active connection.
class VPNStates : public QObject {
    Q_OBJECT

public:
    VPNStates()
    {
        QDBusConnection::systemBus().connect(NetworkManagerDBus::service, QString(),
                                             NetworkManagerDBus::vpnConnectionInterface,
                                             QStringLiteral("VpnStateChanged"), this,
                                             SLOT(changed(uint, uint, QDBusMessage)));
    }

    QHash<QString, uint> latest;

private slots:
    void changed(uint state, uint, const QDBusMessage &signal) { latest[signal.path()] = state; }
};

QDBusMessage callNetworkManager(const QString &path, const QString &interface, const QString &method,
                                const QVariantList &arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(NetworkManagerDBus::service, path, interface, method);
    message.setArguments(arguments);
    return QDBusConnection::systemBus().call(message);
}

void BM_ConnectThroughTheApp(benchmark::State &state)
{
    Application &app = application();
    for (auto _ : state) {
        if (!app.toggleUntil(VPNStatus::Connected))
            return state.SkipWithError("the tunnel did not come up");
        state.PauseTiming();
        if (!app.toggleUntil(VPNStatus::Disconnected))
            return state.SkipWithError("the tunnel did not go down");
        state.ResumeTiming();
    }
}

void BM_ConnectDirectly(benchmark::State &state)
{
    Application &app = application();
    // The connection and its settings as the application last saved them.
    if (!app.toggleUntil(VPNStatus::Connected) || !app.toggleUntil(VPNStatus::Disconnected))
        return state.SkipWithError("the application could not connect");
    const VPNManager &manager = VPNManager::shared();
    const VPNProfile profile{manager.protocolConfiguration(), manager.onDemandRules(), manager.isOnDemandEnabled(),
                             manager.localizedDescription(), manager.isEnabled()};
    const QString user = NetworkManagerVPNBackend::currentUserName();
    const QString uuid = NetworkManagerProfile::connectionUuid(user);
    const QVariant settings = QVariant::fromValue(*NetworkManagerProfile::settingsFor(profile, uuid, user));
    const QDBusMessage found = callNetworkManager(NetworkManagerDBus::settingsPath, NetworkManagerDBus::settingsInterface,
                                                  QStringLiteral("GetConnectionByUuid"), {uuid});
    const QString connection = found.arguments().value(0).value<QDBusObjectPath>().path();
    const QUrl configuration(app.service.url(QStringLiteral("api/config/ipsec/%1").arg(configId)));
    QNetworkAccessManager network;
    VPNStates states;
    const auto root = QVariant::fromValue(QDBusObjectPath(QStringLiteral("/")));

    for (auto _ : state) {
        QNetworkReply *reply = network.get(QNetworkRequest(configuration));
        spinUntil([reply] { return reply->isFinished(); });
        benchmark::DoNotOptimize(reply->readAll());
        reply->deleteLater();
        callNetworkManager(connection, NetworkManagerDBus::connectionInterface, QStringLiteral("Update"), {settings});
        const QDBusMessage activated = callNetworkManager(
            NetworkManagerDBus::managerPath, NetworkManagerDBus::managerInterface, QStringLiteral("ActivateConnection"),
            {QVariant::fromValue(QDBusObjectPath(connection)), root, root});
        const QString active = activated.arguments().value(0).value<QDBusObjectPath>().path();
        if (!spinUntil([&] { return states.latest.value(active) == NetworkManagerVPNState::Activated; }))
            return state.SkipWithError("the tunnel did not come up");

        state.PauseTiming();
        callNetworkManager(NetworkManagerDBus::managerPath, NetworkManagerDBus::managerInterface,
                           QStringLiteral("DeactivateConnection"), {QVariant::fromValue(QDBusObjectPath(active))});
        spinUntil([&] { return NetworkManagerVPNState::isEnd(states.latest.value(active)); });
        state.ResumeTiming();
    }
}

void BM_ConnectDisconnectCycles(benchmark::State &state)
{
    Application &app = application();
    constexpr int cycles = 200;
    for (auto _ : state) {
        for (int cycle = 1; cycle <= cycles; ++cycle) {
            if (!app.toggleUntil(VPNStatus::Connected) || !app.toggleUntil(VPNStatus::Disconnected))
                return state.SkipWithError("a cycle failed");
            if (cycle == 1 || cycle % 100 == 0) {
                const QString suffix = QString::number(cycle);
                state.counters[("rss_kb_cycle" + suffix).toStdString()] = double(residentKilobytes());
                state.counters[("fds_cycle" + suffix).toStdString()] = double(openFileDescriptors());
            }
        }
    }
}

} // namespace

BENCHMARK(BM_ConnectThroughTheApp)->Iterations(1)->Repetitions(20)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConnectDirectly)->Iterations(1)->Repetitions(20)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConnectDisconnectCycles)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("MORVANE_E2E_SERVER")) {
        fprintf(stderr, "run inside the tunnel lab: tests/e2e/tunnel-lab %s\n", argv[0]);
        return 2;
    }
    QStandardPaths::setTestModeEnabled(true);
    // The application's diagnostic lines would drown the figures.
    setDiagnosticsSink([](const QString &) {});
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Morvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Morvane benchmark"));
    benchmark::Initialize(&argc, argv);
    Application running;
    runningApplication = &running;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

#include "tunnel_benchmark.moc"

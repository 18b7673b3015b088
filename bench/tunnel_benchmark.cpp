// What connecting through the application costs on top of the work it cannot avoid, on a real
// tunnel. Run inside the tunnel lab, as root:
//
//   tests/e2e/tunnel-lab build/default/bin/tunnel_benchmark
//
// BM_ConnectThroughTheApp: the connect button's path to "connected" (profile load, the
//   configuration request, keychain writes, the password reference, the profile saved into
//   NetworkManager, the activation with the password from the secret agent, the status reaching
//   the controller), once with the keychain read from the application's view of its items, as the
//   application does, and once with every read asked of the Secret Service; each with the number
//   of calls that reached the Secret Service per connect.
// BM_ConnectDirectly: the reference: the configuration request's round trip, then NetworkManager's
//   update and activation of the same connection over D-Bus, until its VPN state is activated.
// BM_ConnectDisconnectCycles: 200 connects and disconnects through the application, with the
//   resident memory and the open file descriptors after the first and the last cycle.
//
// --repetitions=N repeats each connect benchmark N times (20 unless given). A keychain that can't
// be used stops the program at once.
#include "connection/morvanecontroller.h"
#include "connection/vpnhelper.h"
#include "platform/keychain/keychainerror.h"
#include "platform/keychain/keychainview.h"
#include "platform/keychain/keychainviewupdater.h"
#include "platform/keychain/secretservicestore.h"
#include "platform/output/diagnostics.h"
#include "platform/vpn/networkmanagerdbus.h"
#include "platform/vpn/networkmanagerprofile.h"
#include "platform/vpn/networkmanagervpnbackend.h"
#include "platform/vpn/networkmanagervpnstate.h"
#include "platform/vpn/vpnmanager.h"
#include "platform/vpn/vpnstatus.h"
#include "processusage.h"
#include "secretservicecalls.h"
#include "service/client.h"
#include "service/preferences.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStandardPaths>
#include <QTimer>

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

// Runs the event loop until `done` holds, looking again at each `signal` of `sender`; false when
// it still does not hold after `milliseconds`.
template <typename Sender, typename Signal>
bool waitUntil(const Sender *sender, Signal signal, const std::function<bool()> &done, int milliseconds = 30000)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    QObject::connect(sender, signal, &loop, [&] {
        if (done())
            loop.quit();
    });
    loop.exec();
    return done();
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
        waitUntilDisconnected();
    }

    bool waitUntilDisconnected()
    {
        return waitUntil(&controller, &MorvaneController::connectedChanged,
                         [this] { return controller.connected() == VPNStatus::Disconnected; });
    }

    bool toggleUntil(qint64 status)
    {
        controller.doConnect();
        return waitUntil(&controller, &MorvaneController::connectedChanged,
                         [&] { return controller.connected() == status; });
    }
};

// The keychain as the application has it (a view of its items in front of the Secret Service,
// filled before the first screen and kept in step by the service's signals), or every read asked
// of the Secret Service, for as long as this lives.
class InstalledKeychain {
public:
    explicit InstalledKeychain(bool inView)
    {
        std::unique_ptr<SecretStore> store = std::make_unique<SecretServiceStore>();
        if (!inView) {
            m_previous = installSecretStore(std::move(store));
            return;
        }
        std::unique_ptr<KeychainView> view = Preferences::makeKeychainView(std::move(store));
        KeychainView &installed = *view;
        m_updater = std::make_unique<KeychainViewUpdater>(installed, QDBusConnection::sessionBus());
        m_previous = installSecretStore(std::move(view));
        Preferences::email();
        Preferences::token();
        Preferences::prefetchTunnelItems(installed);
        installed.waitForBackgroundReads();
    }
    ~InstalledKeychain()
    {
        m_updater.reset();
        installSecretStore(std::move(m_previous));
    }

private:
    std::unique_ptr<KeychainViewUpdater> m_updater;
    std::unique_ptr<SecretStore> m_previous;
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

signals:
    void arrived();

private slots:
    void changed(uint state, uint, const QDBusMessage &signal)
    {
        latest[signal.path()] = state;
        emit arrived();
    }
};

QDBusMessage callNetworkManager(const QString &path, const QString &interface, const QString &method,
                                const QVariantList &arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(NetworkManagerDBus::service, path, interface, method);
    message.setArguments(arguments);
    return QDBusConnection::systemBus().call(message);
}

void BM_ConnectThroughTheApp(benchmark::State &state, bool keychainInView)
{
    const InstalledKeychain keychain(keychainInView);
    Application &app = application();
    SecretServiceCalls calls;
    int connectCalls = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const int before = calls.count();
        state.ResumeTiming();
        if (!app.toggleUntil(VPNStatus::Connected))
            return state.SkipWithError("the tunnel did not come up");
        state.PauseTiming();
        connectCalls += calls.count() - before;
        if (!app.toggleUntil(VPNStatus::Disconnected))
            return state.SkipWithError("the tunnel did not go down");
        state.ResumeTiming();
    }
    if (calls.watching())
        state.counters["secret_service_calls"] = benchmark::Counter(connectCalls, benchmark::Counter::kAvgIterations);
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
        waitUntil(reply, &QNetworkReply::finished, [reply] { return reply->isFinished(); });
        benchmark::DoNotOptimize(reply->readAll());
        reply->deleteLater();
        callNetworkManager(connection, NetworkManagerDBus::connectionInterface, QStringLiteral("Update"), {settings});
        const QDBusMessage activated = callNetworkManager(
            NetworkManagerDBus::managerPath, NetworkManagerDBus::managerInterface, QStringLiteral("ActivateConnection"),
            {QVariant::fromValue(QDBusObjectPath(connection)), root, root});
        const QString active = activated.arguments().value(0).value<QDBusObjectPath>().path();
        if (!waitUntil(&states, &VPNStates::arrived,
                       [&] { return states.latest.value(active) == NetworkManagerVPNState::Activated; }))
            return state.SkipWithError("the tunnel did not come up");

        state.PauseTiming();
        callNetworkManager(NetworkManagerDBus::managerPath, NetworkManagerDBus::managerInterface,
                           QStringLiteral("DeactivateConnection"), {QVariant::fromValue(QDBusObjectPath(active))});
        waitUntil(&states, &VPNStates::arrived, [&] { return NetworkManagerVPNState::isEnd(states.latest.value(active)); });
        // The application follows a tunnel of its connection whoever starts it: its next toggle
        // must find it down, or it would stop instead of connect.
        app.waitUntilDisconnected();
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

// The number N of --repetitions=N, taken out of the arguments; `fallback` when not given.
int takeRepetitions(int &argc, char **argv, int fallback)
{
    const QByteArray flag = "--repetitions=";
    int repetitions = fallback;
    int kept = 0;
    for (int i = 0; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (i > 0 && argument.startsWith(flag))
            repetitions = argument.mid(flag.size()).toInt();
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    return repetitions;
}

// Why the keychain can't be used, or nothing: every connect would stop at the password reference.
// A write, as a connect makes, since finding out that nothing is stored needs no keychain at all.
std::optional<QString> unusableKeychain()
{
    QString said;
    setDiagnosticsSink([&said](const QString &line) { said = line; });
    std::optional<QString> why;
    try {
        Preferences::defaultKeychain().set(qEnvironmentVariable("MORVANE_E2E_SERVER"), Preferences::Keys::server);
    } catch (const KeychainError &error) {
        why = said.isEmpty() ? error.textualDescription() : said;
    }
    setDiagnosticsSink([](const QString &) {});
    return why;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("MORVANE_E2E_SERVER")) {
        fprintf(stderr, "run inside the tunnel lab: tests/e2e/tunnel-lab %s\n", argv[0]);
        return 2;
    }
    const int repetitions = takeRepetitions(argc, argv, 20);
    if (repetitions < 1) {
        fprintf(stderr, "--repetitions takes a number above 0\n");
        return 2;
    }
    QStandardPaths::setTestModeEnabled(true);
    // The application's diagnostic lines would drown the figures.
    setDiagnosticsSink([](const QString &) {});
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Morvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Morvane benchmark"));
    if (const std::optional<QString> why = unusableKeychain()) {
        fprintf(stderr, "%s\n", qPrintable(*why));
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    for (const auto &[name, inView] : {std::pair{"BM_ConnectThroughTheApp/secret_service_reads", false},
                                       std::pair{"BM_ConnectThroughTheApp/keychain_view", true}})
        benchmark::RegisterBenchmark(name, BM_ConnectThroughTheApp, inView)
            ->Iterations(1)
            ->Repetitions(repetitions)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_ConnectDirectly", BM_ConnectDirectly)
        ->Iterations(1)
        ->Repetitions(repetitions)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_ConnectDisconnectCycles", BM_ConnectDisconnectCycles)
        ->Iterations(1)
        ->UseRealTime()
        ->Unit(benchmark::kSecond);
    Application running;
    runningApplication = &running;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

#include "tunnel_benchmark.moc"

#include "platform/vpn/networkmanagervpnbackend.h"

#include "platform/dispatch/mainqueue.h"
#include "platform/vpn/networkmanagerprofile.h"
#include "platform/vpn/networkmanagervpnstate.h"
#include "platform/vpn/tunnelfailure.h"
#include "platform/vpn/vpnerror.h"
#include "platform/vpn/vpnstatus.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QPointer>

#include <pwd.h>
#include <unistd.h>

namespace morvane {

namespace {

using namespace std::chrono_literals;

// On-demand waits this long before starting a dropped tunnel again, twice as long after each
// attempt that fails, up to the last.
constexpr std::chrono::milliseconds firstReconnectPause = 2s;
constexpr std::chrono::milliseconds longestReconnectPause = 64s;
// After closing a dead tunnel the plugin's daemon keeps repeating its goodbye to the server, and
// meanwhile fails every new start as if it had no password (about 10 s with the settings in the
// README, minutes without them).
constexpr std::chrono::minutes daemonBusyAfterDeadTunnel{4};

const QString rootPath = QStringLiteral("/");
// NetworkManager's answer to activating a connection that is activating or active already.
const QString alreadyActiveError = QStringLiteral("org.freedesktop.NetworkManager.ConnectionAlreadyActive");

bool isError(const QDBusMessage &reply)
{
    return reply.type() == QDBusMessage::ErrorMessage;
}

using NetworkManagerDBus::serviceError;

QString objectPathIn(const QDBusMessage &reply)
{
    return reply.arguments().value(0).value<QDBusObjectPath>().path();
}

QVariant propertyIn(const QDBusMessage &reply)
{
    return reply.arguments().value(0).value<QDBusVariant>().variant();
}

} // namespace

NetworkManagerVPNBackend::NetworkManagerVPNBackend(QDBusConnection bus, QString userName)
    : m_bus(std::move(bus))
    , m_userName(std::move(userName))
    , m_uuid(NetworkManagerProfile::connectionUuid(m_userName))
    , m_tracker(m_bus, m_uuid)
    , m_agent(m_bus, m_uuid)
    , m_traffic([this] { return TunnelTraffic::ofDevicesWith(m_tunnelAddresses); })
    , m_status(VPNStatus::Invalid)
{
    connect(&m_traffic, &TunnelTrafficMonitor::stalled, this, [this] {
        if (m_status == VPNStatus::Connected)
            changeStatus(VPNStatus::Reasserting);
    });
    connect(&m_traffic, &TunnelTrafficMonitor::recovered, this, [this] {
        if (m_status == VPNStatus::Reasserting)
            changeStatus(VPNStatus::Connected);
    });
    connect(&m_traffic, &TunnelTrafficMonitor::dead, this, &NetworkManagerVPNBackend::closeDeadTunnel);
    NetworkManagerDBus::registerTypes();
    m_reconnect.setSingleShot(true);
    m_reconnect.setInterval(firstReconnectPause);
    connect(&m_reconnect, &QTimer::timeout, this, [this] {
        if (m_status == VPNStatus::Disconnected)
            startTunnel();
    });
    connect(&m_agent, &NetworkManagerSecretAgent::secretsRefused, this,
            [this](const Error &error) { m_refusedSecrets = error; });
    m_bus.connect(NetworkManagerDBus::service, QString(), NetworkManagerDBus::vpnConnectionInterface,
                  QStringLiteral("VpnStateChanged"), this, SLOT(vpnStateChanged(uint, uint, QDBusMessage)));
    m_bus.connect(NetworkManagerDBus::service, QString(), NetworkManagerDBus::activeConnectionInterface,
                  QStringLiteral("StateChanged"), this, SLOT(activeStateChanged(uint, uint, QDBusMessage)));
    connect(&m_tracker, &NetworkManagerConnectionTracker::managerAppeared, this, &NetworkManagerVPNBackend::managerAppeared);
    connect(&m_tracker, &NetworkManagerConnectionTracker::managerVanished, this, &NetworkManagerVPNBackend::managerVanished);
    connect(&m_tracker, &NetworkManagerConnectionTracker::activeConnectionAppeared, this,
            [this](const QString &activePath) { adopt(activePath); });
    connect(&m_tracker, &NetworkManagerConnectionTracker::connectionRemoved, this, &NetworkManagerVPNBackend::forgetConnection);
    m_agent.start();
}

NetworkManagerVPNBackend::~NetworkManagerVPNBackend() = default;

QString NetworkManagerVPNBackend::currentUserName()
{
    const passwd *user = getpwuid(geteuid());
    return user ? QString::fromLocal8Bit(user->pw_name) : QString::number(geteuid());
}

void NetworkManagerVPNBackend::loadProfile(LoadCompletion completion)
{
    m_tracker.findConnection([this, completion = std::move(completion)](std::optional<QString> path, std::optional<Error> error) {
        if (error)
            return completion(std::nullopt, error);
        if (!path) {
            forgetConnection();
            return completion(std::nullopt, std::nullopt);
        }
        readSettings(*path, completion);
    });
}

void NetworkManagerVPNBackend::saveProfile(const VPNProfile &profile, Completion completion)
{
    const std::optional<ConnectionSettings> settings = NetworkManagerProfile::settingsFor(profile, m_uuid, m_userName);
    if (!settings)
        return later([completion] { completion(vpnError(VPNErrorCode::ConfigurationInvalid)); });
    m_tracker.findConnection([this, profile, settings, completion = std::move(completion)](std::optional<QString> path,
                                                                                           std::optional<Error> error) {
        if (error)
            return completion(error);
        writeSettings(path, *settings, [this, profile, completion](std::optional<Error> error) {
            if (error)
                return completion(error);
            m_hasConnection = true;
            rememberProfile(profile);
            if (m_status == VPNStatus::Invalid)
                changeStatus(VPNStatus::Disconnected);
            completion(std::nullopt);
        });
    });
}

void NetworkManagerVPNBackend::removeProfile(Completion completion)
{
    m_tracker.findConnection([this, completion = std::move(completion)](std::optional<QString> path, std::optional<Error> error) {
        if (error)
            return completion(error);
        if (!path)
            return completion(vpnError(VPNErrorCode::ConfigurationNotFound));
        // The tunnel goes down with its connection; that is no failure.
        m_stopRequested = true;
        m_reconnect.stop();
        m_tracker.call(*path, NetworkManagerDBus::connectionInterface, QStringLiteral("Delete"), {},
             [this, completion](const QDBusMessage &reply) {
                 if (isError(reply))
                     return completion(serviceError(VPNErrorCode::ConfigurationWriteFailed,
                                                    QStringLiteral("The VPN configuration could not be removed"), reply));
                 m_activePath.clear();
                 forgetConnection();
                 completion(std::nullopt);
             });
    });
}

std::optional<Error> NetworkManagerVPNBackend::startTunnel()
{
    if (!m_hasConnection)
        return vpnError(VPNErrorCode::ConfigurationNotFound);
    if (!m_enabled)
        return vpnError(VPNErrorCode::ConfigurationDisabled);
    if (!m_tracker.isManagerPresent())
        return vpnError(VPNErrorCode::ServiceUnavailable, NetworkManagerDBus::notRunning);
    if (VPNStatus::isUnderway(m_status))
        return std::nullopt;
    m_reconnect.stop();
    m_resumeOnReturn = false;
    m_stopRequested = false;
    // Stopped before NetworkManager named it, and wanted again: it is still the one to run, and a
    // second activation would only be refused as already active, or leave one running unseen.
    if (m_activating) {
        changeStatus(VPNStatus::Connecting);
        return std::nullopt;
    }
    m_peerDead = false;
    m_lastDisconnectError.reset();
    m_refusedSecrets.reset();
    m_activePath.clear();
    m_earlyStates.clear();
    changeStatus(VPNStatus::Connecting);
    activate(++m_attempt);
    return std::nullopt;
}

void NetworkManagerVPNBackend::stopTunnel()
{
    m_reconnect.stop();
    m_reconnect.setInterval(firstReconnectPause);
    m_resumeOnReturn = false;
    m_stopRequested = true;
    m_traffic.stop();
    if (!VPNStatus::isUnderway(m_status))
        return;
    changeStatus(VPNStatus::Disconnecting);
    // While the activation has not named its active connection yet, its reply deactivates it.
    if (!m_activePath.isEmpty())
        deactivate(m_activePath);
}

qint64 NetworkManagerVPNBackend::status() const
{
    return m_status;
}

std::optional<Error> NetworkManagerVPNBackend::lastDisconnectError() const
{
    return m_lastDisconnectError;
}

void NetworkManagerVPNBackend::vpnStateChanged(uint state, uint reason, const QDBusMessage &signal)
{
    const QString path = signal.path();
    if (path == m_activePath && !path.isEmpty())
        return applyVPNState(state, reason);
    // The signals of a new activation can come before its reply says which one is ours.
    if (m_activePath.isEmpty() && m_status == VPNStatus::Connecting)
        m_earlyStates.insert(path, {state, reason});
}

void NetworkManagerVPNBackend::activeStateChanged(uint state, uint reason, const QDBusMessage &signal)
{
    if (signal.path() != m_activePath || m_activePath.isEmpty())
        return;
    if (state == NetworkManagerDBus::ActiveDeactivating && m_status != VPNStatus::Disconnecting)
        changeStatus(VPNStatus::Disconnecting);
    else if (state == NetworkManagerDBus::ActiveDeactivated)
        endTunnel(errorForEnd(reason));
}

void NetworkManagerVPNBackend::readSettings(const QString &path, LoadCompletion completion)
{
    m_tracker.call(path, NetworkManagerDBus::connectionInterface, QStringLiteral("GetSettings"), {},
         [this, completion = std::move(completion)](const QDBusMessage &reply) {
             if (isError(reply))
                 return completion(std::nullopt, serviceError(VPNErrorCode::ConfigurationNotFound,
                                                              QStringLiteral("The VPN configuration could not be read"), reply));
             const auto settings = qdbus_cast<ConnectionSettings>(reply.arguments().value(0).value<QDBusArgument>());
             const std::optional<VPNProfile> profile = NetworkManagerProfile::profileFrom(settings);
             if (!profile)
                 return completion(std::nullopt, std::nullopt);
             m_hasConnection = true;
             rememberProfile(*profile);
             settleStatus([completion, profile] { completion(profile, std::nullopt); });
         });
}

// The first status said once the connection is known is the true one: a tunnel of ours already
// up (left by an earlier run, or started from outside) is followed first, so that no one reads
// "disconnected" and starts again a tunnel that never went down.
void NetworkManagerVPNBackend::settleStatus(std::function<void()> then)
{
    if (m_status != VPNStatus::Invalid)
        return then();
    const auto settled = [this, then = std::move(then)] {
        if (m_status == VPNStatus::Invalid && m_hasConnection)
            changeStatus(m_activePath.isEmpty() ? VPNStatus::Disconnected : VPNStatus::Connecting);
        then();
    };
    m_tracker.findActiveConnection([this, settled](std::optional<QString> activePath, std::optional<Error>) {
        if (!activePath || m_status != VPNStatus::Invalid)
            return settled();
        if (*activePath == m_activePath)
            // Announced by the tracker meanwhile: its state may not have been read yet.
            return readVPNState(*activePath, settled);
        adopt(*activePath, settled);
    });
}

void NetworkManagerVPNBackend::writeSettings(const std::optional<QString> &path, const ConnectionSettings &settings,
                                             Completion done)
{
    const auto finish = [done = std::move(done)](const QDBusMessage &reply) {
        if (isError(reply))
            return done(serviceError(VPNErrorCode::ConfigurationWriteFailed,
                                     QStringLiteral("The VPN configuration could not be written"), reply));
        done(std::nullopt);
    };
    if (path)
        m_tracker.call(*path, NetworkManagerDBus::connectionInterface, QStringLiteral("Update"),
                       {QVariant::fromValue(settings)}, finish);
    else
        m_tracker.call(NetworkManagerDBus::settingsPath, NetworkManagerDBus::settingsInterface,
                       QStringLiteral("AddConnection"), {QVariant::fromValue(settings)}, finish);
}

// NetworkManager is there: at start, or back with everything numbered afresh. The connection is
// read again (it may be gone, or edited meanwhile); active connections of ours are announced by
// the tracker.
void NetworkManagerVPNBackend::managerAppeared()
{
    const bool resume = std::exchange(m_resumeOnReturn, false);
    m_tracker.findConnection([this, resume](std::optional<QString> path, std::optional<Error> error) {
        if (error)
            return;
        if (!path)
            return forgetConnection();
        readSettings(*path, [this, resume](std::optional<VPNProfile> profile, std::optional<Error>) {
            if (profile && resume && m_onDemand && m_status == VPNStatus::Disconnected && !m_stopRequested)
                startTunnel();
        });
    });
}

// What NetworkManager ran is out of reach now: its plugin may keep the tunnel up, but nothing
// can follow or stop it until NetworkManager is back, and every path it handed out is void.
void NetworkManagerVPNBackend::managerVanished()
{
    ++m_attempt;
    if (m_reconnect.isActive()) {
        m_reconnect.stop();
        m_resumeOnReturn = true;
    }
    if (tunnelUnderWay())
        endTunnel(vpnError(VPNErrorCode::ConnectionFailed, QStringLiteral("NetworkManager stopped while it ran the VPN.")));
}

// An active connection of ours that the application did not start: someone else's start, or a
// tunnel left up by an earlier run.
void NetworkManagerVPNBackend::adopt(const QString &activePath, std::function<void()> then)
{
    // The application's own activation names its active connection in its reply.
    if (activePath == m_activePath || m_activating) {
        if (then)
            then();
        return;
    }
    ++m_attempt;
    m_reconnect.stop();
    m_resumeOnReturn = false;
    m_stopRequested = false;
    m_peerDead = false;
    m_lastDisconnectError.reset();
    m_refusedSecrets.reset();
    m_earlyStates.clear();
    follow(activePath, std::move(then));
}

void NetworkManagerVPNBackend::follow(const QString &activePath, std::function<void()> then)
{
    m_traffic.stop();
    m_activePath = activePath;
    if (m_status != VPNStatus::Disconnected && m_status != VPNStatus::Invalid)
        changeStatus(VPNStatus::Connecting);
    readVPNState(activePath, std::move(then));
}

// Its state so far: the signals tell only of changes from now on.
void NetworkManagerVPNBackend::readVPNState(const QString &activePath, std::function<void()> then)
{
    m_tracker.call(activePath, NetworkManagerDBus::propertiesInterface, QStringLiteral("Get"),
                   {NetworkManagerDBus::vpnConnectionInterface, QStringLiteral("VpnState")},
                   [this, activePath, then = std::move(then)](const QDBusMessage &state) {
                       if (!isError(state) && activePath == m_activePath)
                           applyVPNState(propertyIn(state).toUInt(), NetworkManagerVPNState::ReasonNone);
                       if (then)
                           then();
                   });
}

void NetworkManagerVPNBackend::activate(quint64 attempt)
{
    m_activating = true;
    if (!m_agent.isRegistered()) {
        // NetworkManager would find no agent to ask for the password: wait for the registration.
        auto *context = new QObject(this);
        connect(&m_agent, &NetworkManagerSecretAgent::registrationFinished, context,
                [this, attempt, context](std::optional<Error> error) {
                    context->deleteLater();
                    if (attempt != m_attempt)
                        return;
                    if (error)
                        return endTunnel(error);
                    if (m_stopRequested)
                        return endTunnel(std::nullopt);
                    activate(attempt);
                });
        m_agent.ensureRegistered();
        return;
    }
    // As the NetworkManager running now knows it: the connection may have been deleted, or
    // NetworkManager restarted, since it was saved.
    m_tracker.findConnection([this, attempt](std::optional<QString> path, std::optional<Error> error) {
        if (attempt != m_attempt)
            return;
        if (error)
            return endTunnel(error);
        if (!path) {
            // Gone from outside: on-demand gives up, and the next connect writes it again.
            forgetConnection();
            return endTunnel(vpnError(VPNErrorCode::ConfigurationNotFound));
        }
        if (m_stopRequested)
            return endTunnel(std::nullopt);
        m_tracker.call(NetworkManagerDBus::managerPath, NetworkManagerDBus::managerInterface,
                       QStringLiteral("ActivateConnection"),
                       {QVariant::fromValue(QDBusObjectPath(*path)), QVariant::fromValue(QDBusObjectPath(rootPath)),
                        QVariant::fromValue(QDBusObjectPath(rootPath))},
                       [this, attempt](const QDBusMessage &reply) { activated(attempt, reply); });
    });
}

void NetworkManagerVPNBackend::activated(quint64 attempt, const QDBusMessage &reply)
{
    if (attempt != m_attempt)
        return;
    if (isError(reply)) {
        if (reply.errorName() == alreadyActiveError)
            return adoptRunningActivation(attempt, reply);
        return endTunnel(serviceError(VPNErrorCode::ConnectionFailed, QStringLiteral("NetworkManager did not start the VPN"),
                                      reply));
    }
    m_activating = false;
    m_activePath = objectPathIn(reply);
    if (m_stopRequested)
        return deactivate(m_activePath);
    const auto early = m_earlyStates.constFind(m_activePath);
    if (early != m_earlyStates.constEnd())
        applyVPNState(early->first, early->second);
    m_earlyStates.clear();
}

// Someone else started the tunnel just before: it is the one to follow.
void NetworkManagerVPNBackend::adoptRunningActivation(quint64 attempt, const QDBusMessage &refusal)
{
    m_tracker.findActiveConnection([this, attempt, refusal](std::optional<QString> activePath, std::optional<Error>) {
        if (attempt != m_attempt)
            return;
        m_activating = false;
        if (!activePath)
            return endTunnel(serviceError(VPNErrorCode::ConnectionFailed,
                                          QStringLiteral("NetworkManager did not start the VPN"), refusal));
        m_activePath = *activePath;
        if (m_stopRequested)
            return deactivate(m_activePath);
        follow(m_activePath, {});
    });
}

void NetworkManagerVPNBackend::deactivate(const QString &activePath)
{
    m_tracker.deactivate(activePath, [this, activePath](bool asked) {
        // Not active any more: it ended before the request arrived, and its signals said how.
        if (!asked && activePath == m_activePath)
            endTunnel(std::nullopt);
    });
}

void NetworkManagerVPNBackend::applyVPNState(uint state, uint reason)
{
    if (NetworkManagerVPNState::isEnd(state))
        return endTunnel(errorForEnd(reason));
    const std::optional<qint64> status = NetworkManagerVPNState::status(state);
    // While a stop is under way the tunnel is going down, whatever it reports meanwhile.
    if (!status || m_status == VPNStatus::Disconnecting)
        return;
    // A tunnel reasserting after a stall stays so until its traffic says otherwise.
    if (*status == VPNStatus::Connected && m_status == VPNStatus::Reasserting)
        return;
    if (*status == VPNStatus::Connected && m_status != VPNStatus::Connected) {
        m_reconnect.setInterval(firstReconnectPause);
        watchTraffic(m_activePath);
        forgetHandedPassword();
    }
    changeStatus(*status);
}

// The tunnel's devices are the ones that carry its virtual address.
void NetworkManagerVPNBackend::watchTraffic(const QString &activePath)
{
    m_tracker.call(activePath, NetworkManagerDBus::propertiesInterface, QStringLiteral("Get"),
         {NetworkManagerDBus::activeConnectionInterface, QStringLiteral("Ip4Config")},
         [this, activePath](const QDBusMessage &reply) {
             if (isError(reply) || activePath != m_activePath)
                 return;
             const QString configPath = propertyIn(reply).value<QDBusObjectPath>().path();
             m_tracker.call(configPath, NetworkManagerDBus::propertiesInterface, QStringLiteral("Get"),
                  {NetworkManagerDBus::ip4ConfigInterface, QStringLiteral("AddressData")},
                  [this, activePath](const QDBusMessage &addresses) {
                      if (isError(addresses) || activePath != m_activePath)
                          return;
                      m_tunnelAddresses.clear();
                      const auto data = qdbus_cast<QList<QVariantMap>>(propertyIn(addresses).value<QDBusArgument>());
                      for (const QVariantMap &address : data)
                          m_tunnelAddresses << QHostAddress(address.value(QStringLiteral("address")).toString());
                      m_traffic.start();
                  });
         });
}

// Closed like a stop, but it ends as a failure (and on-demand starts the tunnel again).
void NetworkManagerVPNBackend::closeDeadTunnel()
{
    if (m_activePath.isEmpty() || m_stopRequested)
        return;
    m_peerDead = true;
    m_deadTunnelClosedAt = std::chrono::steady_clock::now();
    deactivate(m_activePath);
}

// The error is in place before the status changes, so whoever the change wakes can read it.
void NetworkManagerVPNBackend::endTunnel(std::optional<Error> error)
{
    const bool stopped = m_stopRequested;
    m_activating = false;
    m_traffic.stop();
    m_activePath.clear();
    m_earlyStates.clear();
    m_lastDisconnectError = stopped ? std::nullopt : std::move(error);
    forgetHandedPassword();
    changeStatus(m_hasConnection ? VPNStatus::Disconnected : VPNStatus::Invalid);
    if (!stopped && m_onDemand)
        reconnectLater();
}

// NetworkManager keeps the password the agent handed it for as long as it runs, and writes that
// copy into the connection's file by itself when the connection is changed from outside to keep
// its password there. Once the password has served (the tunnel is up, or the start is over) it is
// told to forget it; the next start asks the agent again. The path is looked up by our UUID and
// used at once, from the same NetworkManager, so no other connection is touched.
void NetworkManagerVPNBackend::forgetHandedPassword()
{
    m_tracker.findConnection([this](std::optional<QString> path, std::optional<Error>) {
        if (path)
            m_tracker.call(*path, NetworkManagerDBus::connectionInterface, QStringLiteral("ClearSecrets"), {},
                           [](const QDBusMessage &) {});
    });
}

void NetworkManagerVPNBackend::reconnectLater()
{
    if (!m_tracker.isManagerPresent()) {
        m_resumeOnReturn = true;
        return;
    }
    m_reconnect.start();
    m_reconnect.setInterval(std::min(m_reconnect.intervalAsDuration() * 2, longestReconnectPause));
}

bool NetworkManagerVPNBackend::tunnelUnderWay() const
{
    return VPNStatus::isUnderway(m_status) || m_status == VPNStatus::Disconnecting;
}

void NetworkManagerVPNBackend::changeStatus(qint64 status)
{
    if (status == m_status)
        return;
    m_status = status;
    emit statusChanged();
}

void NetworkManagerVPNBackend::rememberProfile(const VPNProfile &profile)
{
    m_enabled = profile.enabled;
    m_onDemand = profile.onDemandEnabled;
}

void NetworkManagerVPNBackend::forgetConnection()
{
    m_hasConnection = false;
    m_enabled = false;
    m_onDemand = false;
    m_resumeOnReturn = false;
    m_reconnect.stop();
    if (!tunnelUnderWay())
        changeStatus(VPNStatus::Invalid);
}

// NO_SECRETS says only that the password did not arrive: the agent knows why, or the daemon is
// still busy with a dead tunnel it was told to close.
std::optional<Error> NetworkManagerVPNBackend::errorForEnd(uint reason) const
{
    if (m_peerDead)
        return tunnelFailureError(TunnelFailure::PeerStoppedAnswering);
    if (reason == NetworkManagerVPNState::NoSecrets && m_refusedSecrets)
        return m_refusedSecrets;
    if (reason == NetworkManagerVPNState::NoSecrets && m_deadTunnelClosedAt
        && std::chrono::steady_clock::now() - *m_deadTunnelClosedAt < daemonBusyAfterDeadTunnel)
        return vpnError(VPNErrorCode::ConnectionFailed,
                        QStringLiteral("The system's IKEv2 VPN service is still closing the tunnel to the server "
                                       "that stopped answering; connecting works again once it gives up."));
    return NetworkManagerVPNState::error(reason);
}

void NetworkManagerVPNBackend::later(std::function<void()> work)
{
    mainQueueAsync([self = QPointer(this), work = std::move(work)] {
        if (self)
            work();
    });
}

} // namespace morvane

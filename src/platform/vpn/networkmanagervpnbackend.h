#pragma once

#include "platform/vpn/networkmanagerconnectiontracker.h"
#include "platform/vpn/networkmanagerdbus.h"
#include "platform/vpn/networkmanagersecretagent.h"
#include "platform/vpn/tunneltrafficmonitor.h"
#include "platform/vpn/vpnbackend.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QHash>
#include <QTimer>

#include <utility>

namespace morvane {

// The system VPN service on Linux: NetworkManager with its strongSwan plugin, over D-Bus.
//
// The profile is one connection of the plugin that belongs to the user (see
// NetworkManagerProfile), found again by a UUID of ours each time it is acted on (see
// NetworkManagerConnectionTracker): save adds or updates it, load reads it back, remove deletes
// it, start activates it and stop deactivates it. Any active connection of it is the tunnel,
// whoever started it: the status follows NetworkManager's VPN state signals for it (see
// NetworkManagerVPNState) and stop ends it. The password comes from the keychain through the
// application's secret agent each time the tunnel starts.
//
// NetworkManager may come and go while the program runs. While it is away the tunnel is out of
// reach: a tunnel that was up ends disconnected with the error that says so, and connecting
// fails; when it comes back the connection is read again, and on-demand starts a tunnel that was
// wanted.
//
// The plugin has no dead-peer detection: a tunnel whose server died stays "activated". The
// backend watches the tunnel's traffic instead (TunnelTrafficMonitor): a stalled tunnel is
// reasserting, a dead one is closed and ends disconnected with the error that says so.
//
// With on-demand on in the saved profile, a tunnel that goes down without being stopped is
// started again, after a pause that grows while the attempts keep failing.
class NetworkManagerVPNBackend final : public VPNBackend {
    Q_OBJECT

public:
    // Works on `bus`, where NetworkManager runs, for the connection of `userName`.
    explicit NetworkManagerVPNBackend(QDBusConnection bus = QDBusConnection::systemBus(),
                                      QString userName = currentUserName());
    ~NetworkManagerVPNBackend() override;

    // The login name of the user running the program.
    static QString currentUserName();

    void loadProfile(LoadCompletion completion) override;
    void saveProfile(const VPNProfile &profile, Completion completion) override;
    void removeProfile(Completion completion) override;
    std::optional<Error> startTunnel() override;
    void stopTunnel() override;
    qint64 status() const override;
    std::optional<Error> lastDisconnectError() const override;

private slots:
    void vpnStateChanged(uint state, uint reason, const QDBusMessage &signal);
    void activeStateChanged(uint state, uint reason, const QDBusMessage &signal);

private:
    void readSettings(const QString &path, LoadCompletion completion);
    void writeSettings(const std::optional<QString> &path, const ConnectionSettings &settings, Completion done);
    void managerAppeared();
    void managerVanished();
    void settleStatus(std::function<void()> then);
    void adopt(const QString &activePath, std::function<void()> then = {});
    void follow(const QString &activePath, std::function<void()> then);
    void readVPNState(const QString &activePath, std::function<void()> then);

    void activate(quint64 attempt);
    void activated(quint64 attempt, const QDBusMessage &reply);
    void adoptRunningActivation(quint64 attempt, const QDBusMessage &refusal);
    void deactivate(const QString &activePath);
    void applyVPNState(uint state, uint reason);
    void watchTraffic(const QString &activePath);
    void closeDeadTunnel();
    void endTunnel(std::optional<Error> error);
    void forgetHandedPassword();
    void reconnectLater();
    bool tunnelUnderWay() const;
    void changeStatus(qint64 status);
    void rememberProfile(const VPNProfile &profile);
    void forgetConnection();
    std::optional<Error> errorForEnd(uint reason) const;
    void later(std::function<void()> work);

    QDBusConnection m_bus;
    QString m_userName;
    QString m_uuid;
    NetworkManagerConnectionTracker m_tracker;
    NetworkManagerSecretAgent m_agent;

    bool m_hasConnection = false; // a connection of ours was found or written
    bool m_enabled = false;
    bool m_onDemand = false;
    // On-demand wanted the tunnel while NetworkManager was away: start it when it is back.
    bool m_resumeOnReturn = false;

    QString m_activePath; // the active connection of the tunnel being started or running
    quint64 m_attempt = 0; // each start is one attempt; replies to an older one are ignored
    // An activation is asked for and NetworkManager has not named its active connection yet.
    bool m_activating = false;
    bool m_stopRequested = false;
    // VPN states of active connections seen before the activation's reply named ours.
    QHash<QString, std::pair<uint, uint>> m_earlyStates;
    std::optional<Error> m_refusedSecrets;

    QList<QHostAddress> m_tunnelAddresses;
    TunnelTrafficMonitor m_traffic;
    bool m_peerDead = false; // the tunnel being closed was found dead
    // When a dead tunnel was last closed: the plugin's daemon stays busy with it for a while.
    std::optional<std::chrono::steady_clock::time_point> m_deadTunnelClosedAt;

    qint64 m_status;
    std::optional<Error> m_lastDisconnectError;
    QTimer m_reconnect;
};

} // namespace morvane

#pragma once

#include "platform/error/error.h"
#include "platform/vpn/networkmanagerdbus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QStringList>

#include <map>
#include <optional>
#include <variant>

namespace morvane {

// Hands NetworkManager the VPN password when it starts the application's connection, read from
// the keychain at that moment: the connection marks the password as agent-owned, so it is never
// written to NetworkManager's files. NetworkManager asks only the agents of the user who started
// the connection, which is the user running the application. The keychain is read away from the
// main thread and the answer sent when it is there, so an unlock prompt never holds the window up.
class NetworkManagerSecretAgent final : public QDBusVirtualObject {
    Q_OBJECT

public:
    NetworkManagerSecretAgent(QDBusConnection bus, QString connectionUuid, QObject *parent = nullptr);
    ~NetworkManagerSecretAgent() override;

    // Puts the agent on the bus and registers it with NetworkManager, and again each time
    // NetworkManager comes back after a restart.
    void start();
    bool isRegistered() const;
    // Registers the agent again unless it is registered or a registration is under way; either
    // way, registrationFinished follows.
    void ensureRegistered();

    // The agent's methods, taken apart by hand: GetSecrets is answered once the keychain has been
    // read, CancelGetSecrets ends the requests still waiting for it; SaveSecrets and DeleteSecrets
    // have nothing to do (the password lives in the keychain only).
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override;
    QString introspect(const QString &path) const override;

signals:
    // A registration attempt ended; `error` is set when NetworkManager would not take the agent.
    void registrationFinished(std::optional<morvane::Error> error);
    // NetworkManager asked for the password of our connection and got none, for this reason.
    void secretsRefused(const morvane::Error &error);

private:
    // A GetSecrets request whose answer waits for the keychain.
    struct PendingRequest {
        QDBusMessage message;
        QString connectionPath;
        QString settingName;
    };

    void registerAgent();
    bool isFromManager(const QDBusMessage &message) const;
    void getSecrets(const QDBusMessage &request);
    void cancelGetSecrets(const QDBusMessage &request);
    // Sends the answer to the pending request `id`, unless it was cancelled meanwhile.
    void answer(quint64 id, const std::variant<QString, Error> &password);
    void refuse(const QDBusMessage &request, const QString &errorName, const Error &error, bool concernsOurConnection);

    QDBusConnection m_bus;
    QString m_uuid;
    QString m_managerOwner; // unique bus name of the NetworkManager the agent is registered with
    bool m_registered = false;
    bool m_registering = false;
    QDBusServiceWatcher m_managerWatcher;
    std::map<quint64, PendingRequest> m_pending;
    quint64 m_lastRequest = 0;
};

} // namespace morvane

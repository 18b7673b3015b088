#pragma once

#include <QHash>
#include <QHostAddress>
#include <QString>

#include <optional>

namespace morvane {

// The VPN servers' addresses by name, as the service's region list gives them over HTTPS. While
// the kill switch's traffic block stands no name can be looked up outside the tunnel, so a connect
// to a server the block does not know yet takes its address from here. The server still has to
// prove its name when the tunnel starts.
class ServerAddressBook final {
public:
    static ServerAddressBook &shared();

    // The latest region list's servers replace those of the one before.
    void replace(QHash<QString, QHostAddress> addresses);
    std::optional<QHostAddress> addressOf(const QString &server) const;

    // Each server of `servers` (name, address as text) whose address reads as one; the first
    // address given for a name wins.
    static QHash<QString, QHostAddress> readable(const QList<std::pair<QString, QString>> &servers);

private:
    QHash<QString, QHostAddress> m_addresses; // by the name in lower case
};

} // namespace morvane

#pragma once

#include "platform/vpn/serveraddressbook.h"
#include "trafficblock/ipaddress.h"

#include <QObject>
#include <QString>

#include <functional>
#include <vector>

namespace morvane {

// Finds the addresses the traffic block lets through: the VPN server's and the service's API
// host's, without waiting on the main thread. A name given as an address is taken as is.
//
// Names are looked up while they can be. Behind the block they cannot (a resolver on this machine
// may still answer from its cache, no other), so a server's address comes from the service's
// region list then; the region list also stands in for a lookup that finds nothing.
class BlockAddressResolver final : public QObject {
    Q_OBJECT

public:
    using Addresses = std::vector<trafficblock::IPAddress>;
    // Each list holds at most BlockRequest::mostAddresses, none twice; a name that nothing
    // knows gives an empty list.
    using Resolved = std::function<void(Addresses server, Addresses api)>;
    using Found = std::function<void(Addresses)>;

    explicit BlockAddressResolver(const ServerAddressBook &book = ServerAddressBook::shared());

    // Before the block goes up: both names looked up at once.
    void resolve(const QString &serverName, const QString &apiHost, Resolved resolved);
    // While the block stands: the server's address from the region list, else a lookup.
    void resolveBehindBlock(const QString &serverName, Found found);

private:
    void lookUp(const QString &name, Found found);
    std::optional<trafficblock::IPAddress> fromBook(const QString &serverName) const;

    const ServerAddressBook &m_book;
};

} // namespace morvane

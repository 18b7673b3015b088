#pragma once

#include "trafficblock/ipaddress.h"

#include <QObject>
#include <QString>

#include <functional>
#include <vector>

namespace morvane {

// Looks up the addresses the traffic block lets through: the VPN server's and the service's API
// host's, at once and without waiting on the main thread. A name given as an address is taken as is.
class BlockAddressResolver final : public QObject {
    Q_OBJECT

public:
    using Addresses = std::vector<trafficblock::IPAddress>;
    // Each list holds at most BlockRequest::mostAddresses, none twice; a name that does not
    // resolve gives an empty list.
    using Resolved = std::function<void(Addresses server, Addresses api)>;

    void resolve(const QString &serverName, const QString &apiHost, Resolved resolved);

private:
    void lookUp(const QString &name, std::function<void(Addresses)> found);
};

} // namespace morvane

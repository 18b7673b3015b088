#pragma once

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QString>

class QNetworkRequest;

namespace morvane {

// Addresses that stand in for looking a host's name up. While the kill switch's traffic block
// stands, no name can be looked up outside the tunnel, and HTTPS leaves only for the service's
// API host at the addresses found before the block went up: requests for that host go to those
// addresses. The name stays what the host is told (the TLS server name and the Host field) and
// what its certificate must prove, so TLS verifies exactly what it would after a lookup.
class HostAddressPins final {
public:
    static HostAddressPins &shared();

    // From now on `host` is reached at the first of `addresses`; an empty list ends that.
    void pin(const QString &host, const QList<QHostAddress> &addresses);
    QList<QHostAddress> addressesOf(const QString &host) const;

    // Points `request` at the pinned address of its URL's host, if that host has one.
    void apply(QNetworkRequest &request) const;

private:
    QHash<QString, QList<QHostAddress>> m_pins; // by the name in lower case
};

} // namespace morvane

#include "platform/vpn/serveraddressbook.h"

#include <QList>

namespace morvane {

ServerAddressBook &ServerAddressBook::shared()
{
    // Never released: the VPN service that reads it may outlive any static.
    static ServerAddressBook *const book = new ServerAddressBook;
    return *book;
}

void ServerAddressBook::replace(QHash<QString, QHostAddress> addresses)
{
    m_addresses = std::move(addresses);
}

std::optional<QHostAddress> ServerAddressBook::addressOf(const QString &server) const
{
    const auto found = m_addresses.constFind(server.toLower());
    if (found == m_addresses.cend())
        return std::nullopt;
    return *found;
}

QHash<QString, QHostAddress> ServerAddressBook::readable(const QList<std::pair<QString, QString>> &servers)
{
    QHash<QString, QHostAddress> addresses;
    for (const auto &[name, text] : servers) {
        const QHostAddress address(text.trimmed());
        // Neither an unset text nor a wildcard names a server.
        if (name.isEmpty() || address.isNull() || address.isEqual(QHostAddress::AnyIPv4)
            || address.isEqual(QHostAddress::AnyIPv6) || address.isMulticast() || address.isBroadcast())
            continue;
        if (!addresses.contains(name.toLower()))
            addresses.insert(name.toLower(), address);
    }
    return addresses;
}

} // namespace morvane

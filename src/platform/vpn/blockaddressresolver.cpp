#include "platform/vpn/blockaddressresolver.h"

#include "trafficblock/blockrequest.h"

#include <QHostInfo>

#include <algorithm>
#include <memory>

namespace morvane {

namespace {

using trafficblock::IPAddress;

std::optional<IPAddress> blockAddress(const QHostAddress &address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    if (isV4)
        return IPAddress::v4({quint8(v4 >> 24), quint8(v4 >> 16), quint8(v4 >> 8), quint8(v4)});
    if (address.protocol() != QAbstractSocket::IPv6Protocol)
        return std::nullopt;
    const Q_IPV6ADDR v6 = address.toIPv6Address();
    std::array<std::uint8_t, 16> bytes{};
    std::copy(std::begin(v6.c), std::end(v6.c), bytes.begin());
    return IPAddress::v6(bytes);
}

} // namespace

BlockAddressResolver::BlockAddressResolver(const ServerAddressBook &book)
    : m_book(book)
{
}

void BlockAddressResolver::resolve(const QString &serverName, const QString &apiHost, Resolved resolved)
{
    struct Both {
        std::optional<Addresses> server;
        std::optional<Addresses> api;
        Resolved resolved;
    };
    auto both = std::make_shared<Both>(Both{std::nullopt, std::nullopt, std::move(resolved)});
    const auto finishWhenBoth = [both] {
        if (both->server && both->api)
            both->resolved(*both->server, *both->api);
    };
    lookUp(serverName, [this, serverName, both, finishWhenBoth](Addresses found) {
        if (found.empty())
            if (const std::optional<IPAddress> listed = fromBook(serverName))
                found.push_back(*listed);
        both->server = std::move(found);
        finishWhenBoth();
    });
    lookUp(apiHost, [both, finishWhenBoth](Addresses found) {
        both->api = std::move(found);
        finishWhenBoth();
    });
}

void BlockAddressResolver::resolveBehindBlock(const QString &serverName, Found found)
{
    if (const std::optional<IPAddress> listed = fromBook(serverName)) {
        // Answered at a later turn, as a lookup would be.
        QMetaObject::invokeMethod(this, [found = std::move(found), listed] { found({*listed}); }, Qt::QueuedConnection);
        return;
    }
    lookUp(serverName, std::move(found));
}

std::optional<IPAddress> BlockAddressResolver::fromBook(const QString &serverName) const
{
    const std::optional<QHostAddress> listed = m_book.addressOf(serverName);
    return listed ? blockAddress(*listed) : std::nullopt;
}

void BlockAddressResolver::lookUp(const QString &name, Found found)
{
    QHostInfo::lookupHost(name, this, [found = std::move(found)](const QHostInfo &info) {
        Addresses addresses;
        for (const QHostAddress &each : info.addresses()) {
            const std::optional<IPAddress> address = blockAddress(each);
            if (address && addresses.size() < trafficblock::BlockRequest::mostAddresses
                && std::find(addresses.begin(), addresses.end(), *address) == addresses.end())
                addresses.push_back(*address);
        }
        found(std::move(addresses));
    });
}

} // namespace morvane

#include "platform/vpn/trafficblockingvpnbackend.h"

#include "platform/dispatch/mainqueue.h"
#include "platform/network/hostaddresspins.h"
#include "platform/output/diagnostics.h"
#include "platform/vpn/vpnprotocolikev2.h"
#include "platform/vpn/vpnstatus.h"

#include <QFile>
#include <QHostAddress>
#include <QPointer>

namespace morvane {

namespace {

using trafficblock::BlockRequest;

std::optional<BlockRequest> readRecord(const QString &file)
{
    QFile record(file);
    if (!record.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray text = record.read(qint64(BlockRequest::largestSize) + 1);
    return BlockRequest::read(std::string_view(text.constData(), size_t(text.size())));
}

bool holdsTraffic(const BlockRequest &request)
{
    return request.action == BlockRequest::Action::Up && request.killSwitch;
}

} // namespace

TrafficBlockingVPNBackend::TrafficBlockingVPNBackend(std::unique_ptr<VPNBackend> tunnel, QString apiHost,
                                                     std::unique_ptr<TrafficBlockHelper> helper, QString recordFile,
                                                     std::unique_ptr<LinkWatcher> links)
    : m_tunnel(std::move(tunnel))
    , m_apiHost(std::move(apiHost))
    , m_helper(std::move(helper))
    , m_recordFile(std::move(recordFile))
    , m_links(std::move(links))
{
    connect(m_links.get(), &LinkWatcher::addressesChanged, this, &TrafficBlockingVPNBackend::followLocalNetworks);
    if (const std::optional<BlockRequest> left = readRecord(m_recordFile))
        m_asked = *left;
    pinApiHost();
    connect(m_tunnel.get(), &VPNBackend::statusChanged, this, [this] {
        // A tunnel under way is asked for, also one found running; one that ended is not, unless
        // the kill switch brings it back.
        const bool underway = VPNStatus::isUnderway(m_tunnel->status());
        if (underway != m_tunnelAsked && (underway || !m_wishes.killSwitch)) {
            m_tunnelAsked = underway;
            // A tunnel found running while the first load is under way: what the saved profile
            // wants is not known yet, and a block left by the last run must not fall meanwhile.
            if (!m_firstLoadUnderway)
                bringInLine();
        }
        emit statusChanged();
    });
}

TrafficBlockingVPNBackend::~TrafficBlockingVPNBackend()
{
    HostAddressPins::shared().pin(m_apiHost, {});
}

void TrafficBlockingVPNBackend::loadProfile(LoadCompletion completion)
{
    m_firstLoadUnderway = m_firstLoad;
    m_tunnel->loadProfile([this, self = QPointer(this), completion = std::move(completion)](
                              std::optional<VPNProfile> saved, std::optional<Error> error) {
        if (self)
            m_firstLoadUnderway = false;
        if (self && !error && std::exchange(m_firstLoad, false))
            adoptLeftBlock(saved.value_or(VPNProfile{}));
        completion(saved, error);
    });
}

void TrafficBlockingVPNBackend::saveProfile(const VPNProfile &profile, Completion completion)
{
    const Wishes wishes = wishesOf(profile);
    if (!wishes.killSwitch || !m_helper->isInstalled())
        return saveThenBringInLine(profile, wishes, std::move(completion));
    // With no block standing, names can be looked up afresh.
    if (!holdsTraffic(m_asked))
        m_resolvedServer.clear();
    withServerAddresses(wishes.serverName, [this, profile, wishes, completion = std::move(completion)] {
        saveThenBringInLine(withServerPinned(profile), wishes, completion);
    });
}

void TrafficBlockingVPNBackend::saveThenBringInLine(const VPNProfile &profile, const Wishes &wishes, Completion completion)
{
    m_tunnel->saveProfile(profile, [this, self = QPointer(this), wishes, completion = std::move(completion)](
                                       std::optional<Error> error) {
        // A profile that could not be saved starts no tunnel, so it puts up no block; one that
        // turns the kill switch off lifts it even so, since the user asked for that.
        if (!self || (error && wishes.killSwitch))
            return completion(error);
        m_firstLoad = false;
        m_wishes = wishes;
        bringInLine([completion, error] { completion(error); });
    });
}

// The tunnel's service looks the server's name up at every attempt to connect, and while the
// block stands no name can be looked up: the profile it keeps names the server by the address
// found before the block went up. The identity the server must prove stays its name.
VPNProfile TrafficBlockingVPNBackend::withServerPinned(const VPNProfile &profile) const
{
    const auto ikev2 = std::dynamic_pointer_cast<VPNProtocolIKEv2>(profile.protocolConfiguration);
    if (!ikev2 || m_serverAddresses.empty())
        return profile;
    auto pinned = std::make_shared<VPNProtocolIKEv2>(*ikev2);
    if (!pinned->remoteIdentifier)
        pinned->remoteIdentifier = pinned->serverAddress;
    pinned->serverAddress = QString::fromStdString(m_serverAddresses.front().text());
    VPNProfile saved = profile;
    saved.protocolConfiguration = pinned;
    return saved;
}

void TrafficBlockingVPNBackend::removeProfile(Completion completion)
{
    m_tunnel->removeProfile([this, self = QPointer(this), completion = std::move(completion)](std::optional<Error> error) {
        if (!self)
            return completion(error);
        m_wishes = {};
        m_tunnelAsked = false;
        bringInLine([completion, error] { completion(error); });
    });
}

std::optional<Error> TrafficBlockingVPNBackend::startTunnel()
{
    std::optional<Error> error = m_tunnel->startTunnel();
    if (!error && !m_tunnelAsked) {
        m_tunnelAsked = true;
        bringInLine();
    }
    return error;
}

void TrafficBlockingVPNBackend::stopTunnel()
{
    m_tunnelAsked = false;
    m_tunnel->stopTunnel();
    bringInLine();
}

qint64 TrafficBlockingVPNBackend::status() const
{
    return m_tunnel->status();
}

std::optional<Error> TrafficBlockingVPNBackend::lastDisconnectError() const
{
    return m_tunnel->lastDisconnectError();
}

TrafficBlockingVPNBackend::Wishes TrafficBlockingVPNBackend::wishesOf(const VPNProfile &profile)
{
    const auto &protocol = profile.protocolConfiguration;
    if (!protocol)
        return {};
    return {profile.enabled && profile.onDemandEnabled && protocol->includeAllNetworks,
            protocol->excludeLocalNetworks, protocol->serverAddress.value_or(QString())};
}

// A block that a previous run left standing: kept, with the addresses it was put up with, while
// the saved profile still wants the tunnel, which is then started again; lifted otherwise.
void TrafficBlockingVPNBackend::adoptLeftBlock(const VPNProfile &saved)
{
    if (m_asked.action != BlockRequest::Action::Up)
        return;
    m_wishes = wishesOf(saved);
    m_tunnelAsked = VPNStatus::isUnderway(m_tunnel->status());
    if (m_wishes.killSwitch && holdsTraffic(m_asked)) {
        m_resolvedServer = m_wishes.serverName;
        m_serverAddresses = m_asked.serverAddresses;
        m_apiAddresses = m_asked.apiAddresses;
        if (!m_tunnelAsked) {
            printLine(QStringLiteral("The kill switch is holding traffic since the last run: starting the tunnel again"));
            startTunnel();
        }
    }
    bringInLine();
}

void TrafficBlockingVPNBackend::bringInLine(Settled settled)
{
    const bool wantsAnything = m_wishes.killSwitch || (m_wishes.excludeLocalNetworks && m_tunnelAsked);
    if (!m_helper->isInstalled()) {
        if (wantsAnything)
            sayUnavailableOnce();
        if (settled)
            mainQueueAsync(settled);
        return;
    }
    // While the block stands, names cannot be looked up outside the tunnel: the addresses it was
    // put up with serve as long as the server stays the same.
    if (m_wishes.killSwitch && (m_resolvedServer.isEmpty() || m_resolvedServer != m_wishes.serverName))
        return withServerAddresses(m_wishes.serverName,
                                   [this, settled = std::move(settled)]() mutable { bringInLine(std::move(settled)); });
    const BlockRequest wanted = wantedRequest();
    if (wanted == m_asked) {
        if (settled)
            mainQueueAsync(settled);
        return;
    }
    const BlockRequest before = std::exchange(m_asked, wanted);
    pinApiHost();
    m_helper->send(wanted, [this, self = QPointer(this), before, wanted, settled = std::move(settled)](
                               std::optional<QString> failure) {
        if (!self)
            return;
        // The block stays as it was: the next change asks again.
        if (failure && m_asked == wanted) {
            m_asked = before;
            pinApiHost();
        }
        if (failure)
            printLine(QStringLiteral("The kill switch could not change the traffic block: ") + *failure);
        if (settled)
            settled();
    });
}

void TrafficBlockingVPNBackend::withServerAddresses(const QString &server, std::function<void()> then)
{
    if (!m_resolvedServer.isEmpty() && m_resolvedServer == server)
        return then();
    m_waitingForAddresses.push_back({server, std::move(then)});
    if (m_resolving)
        return;
    m_resolving = true;
    // Behind the block the API host keeps the addresses the block lets through: a lookup now
    // would find nothing and shut the service out.
    if (holdsTraffic(m_asked))
        return m_resolver.resolveBehindBlock(server, [this, server](BlockAddressResolver::Addresses found) {
            useAddresses(server, std::move(found), m_asked.apiAddresses);
        });
    m_resolver.resolve(server, m_apiHost, [this, server](BlockAddressResolver::Addresses found,
                                                         BlockAddressResolver::Addresses api) {
        useAddresses(server, std::move(found), std::move(api));
    });
}

void TrafficBlockingVPNBackend::useAddresses(const QString &server, BlockAddressResolver::Addresses found,
                                             BlockAddressResolver::Addresses api)
{
    m_resolving = false;
    m_resolvedServer = server;
    m_serverAddresses = std::move(found);
    m_apiAddresses = std::move(api);
    if (m_serverAddresses.empty())
        printLine(QStringLiteral("The kill switch found no address for the VPN server \"") + server
                  + QStringLiteral("\": no tunnel can pass the block"));
    // Whoever waited for another server's addresses asks again.
    for (auto &[wanted, waiting] : std::exchange(m_waitingForAddresses, {}))
        withServerAddresses(wanted, std::move(waiting));
}

// While the block holds traffic, the service's API host is reached at the addresses it lets
// through, as no name can be looked up.
void TrafficBlockingVPNBackend::pinApiHost()
{
    if (!QHostAddress(m_apiHost).isNull())
        return;
    QList<QHostAddress> addresses;
    if (holdsTraffic(m_asked))
        for (const trafficblock::IPAddress &address : m_asked.apiAddresses)
            addresses << QHostAddress(QString::fromStdString(address.text()));
    HostAddressPins::shared().pin(m_apiHost, addresses);
}

// The helper reads the local networks from the routing table each time it puts the block up: the
// block standing is asked for again once the machine is on other networks.
void TrafficBlockingVPNBackend::followLocalNetworks()
{
    if (!holdsTraffic(m_asked) || !m_asked.excludeLocalNetworks || !m_helper->isInstalled())
        return;
    m_helper->send(m_asked, [](std::optional<QString> failure) {
        if (failure)
            printLine(QStringLiteral("The kill switch could not follow the local networks: ") + *failure);
    });
}

BlockRequest TrafficBlockingVPNBackend::wantedRequest() const
{
    BlockRequest request;
    if (!m_wishes.killSwitch && !(m_wishes.excludeLocalNetworks && m_tunnelAsked))
        return request;
    request.action = BlockRequest::Action::Up;
    request.killSwitch = m_wishes.killSwitch;
    request.excludeLocalNetworks = m_wishes.excludeLocalNetworks;
    if (m_wishes.killSwitch) {
        request.serverAddresses = m_serverAddresses;
        request.apiAddresses = m_apiAddresses;
    }
    return request;
}

void TrafficBlockingVPNBackend::sayUnavailableOnce()
{
    if (std::exchange(m_saidUnavailable, true))
        return;
    printLine(QStringLiteral("The kill switch cannot block traffic on this system: its helper is not installed "
                             "(the tunnel works, but nothing holds traffic while it is down)"));
}

} // namespace morvane

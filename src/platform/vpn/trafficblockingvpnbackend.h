#pragma once

#include "platform/vpn/blockaddressresolver.h"
#include "platform/vpn/linkwatcher.h"
#include "platform/vpn/trafficblockhelper.h"
#include "platform/vpn/vpnbackend.h"
#include "trafficblock/blockrequest.h"
#include "trafficblock/blockstate.h"

#include <QString>

#include <memory>
#include <vector>

namespace morvane {

// The system VPN service with the kill switch's promise kept: it wraps the service that runs the
// tunnel and, through the privileged helper, holds every packet that would leave outside it.
//
// The block follows the profile as written: saved with the kill switch on (enabled, on-demand and
// all networks included), it stands from before the tunnel starts, through connecting, reasserting
// and on-demand reconnects, until a profile is saved with it off (the user's stop, logging out, a
// connect with the kill switch off) or the profile is removed. The server's and the API host's
// addresses are looked up before it goes up and kept while it stands, since no name can be looked
// up outside the tunnel then: the profile the tunnel's service keeps names the server by that
// address, so reconnecting needs no lookup, and the service's requests go to the API host at its
// kept addresses (HostAddressPins), so a fresh connect can fetch its configuration. A server new to
// the block takes its address from the region list (ServerAddressBook). With "exclude local
// networks" in the profile, traffic for the local networks goes past the tunnel while the tunnel is
// asked for; the block lets out the networks the machine is on, and follows when it joins others.
//
// The block outlives the application: a run that quits or crashes while the tunnel is wanted
// leaves it standing, so nothing leaks. The next run finds it (the helper's record), keeps it
// while the saved profile still wants the tunnel and starts the tunnel again, so the status shows
// it and the button stops it and lifts the block; otherwise it lifts it.
//
// Without the helper the service works as the wrapped one alone, and says so once.
class TrafficBlockingVPNBackend final : public VPNBackend {
    Q_OBJECT

public:
    TrafficBlockingVPNBackend(std::unique_ptr<VPNBackend> tunnel, QString apiHost,
                              std::unique_ptr<TrafficBlockHelper> helper = std::make_unique<TrafficBlockHelper>(),
                              QString recordFile = QString::fromLatin1(trafficblock::BlockState::file),
                              std::unique_ptr<LinkWatcher> links = std::make_unique<LinkWatcher>());
    ~TrafficBlockingVPNBackend() override;

    void loadProfile(LoadCompletion completion) override;
    void saveProfile(const VPNProfile &profile, Completion completion) override;
    void removeProfile(Completion completion) override;
    std::optional<Error> startTunnel() override;
    void stopTunnel() override;
    qint64 status() const override;
    std::optional<Error> lastDisconnectError() const override;

private:
    // What the profile as last written asks of the block.
    struct Wishes {
        bool killSwitch = false;
        bool excludeLocalNetworks = false;
        QString serverName;
    };
    using Settled = std::function<void()>;

    static Wishes wishesOf(const VPNProfile &profile);
    void adoptLeftBlock(const VPNProfile &saved);
    // Asks the helper for the block the wishes call for, unless it stands already; `settled`
    // runs once the helper has answered (or nothing had to change).
    void bringInLine(Settled settled = {});
    void saveThenBringInLine(const VPNProfile &profile, const Wishes &wishes, Completion completion);
    VPNProfile withServerPinned(const VPNProfile &profile) const;
    // Runs `then` once the addresses of `server` (and the API host) are known, looking them up if need be.
    void withServerAddresses(const QString &server, std::function<void()> then);
    void useAddresses(const QString &server, BlockAddressResolver::Addresses found, BlockAddressResolver::Addresses api);
    void pinApiHost();
    void followLocalNetworks();
    trafficblock::BlockRequest wantedRequest() const;
    void sayUnavailableOnce();

    std::unique_ptr<VPNBackend> m_tunnel;
    QString m_apiHost;
    std::unique_ptr<TrafficBlockHelper> m_helper;
    QString m_recordFile;
    BlockAddressResolver m_resolver;
    std::unique_ptr<LinkWatcher> m_links;

    Wishes m_wishes;
    bool m_tunnelAsked = false;
    bool m_firstLoad = true;
    bool m_firstLoadUnderway = false;
    bool m_saidUnavailable = false;
    bool m_resolving = false;
    // The block last asked of the helper, or found standing at start (Down when none); after a
    // failure, the one asked before.
    trafficblock::BlockRequest m_asked;
    // The addresses found for the server m_resolvedServer (empty: none looked up), with the API host's.
    QString m_resolvedServer;
    std::vector<trafficblock::IPAddress> m_serverAddresses;
    std::vector<trafficblock::IPAddress> m_apiAddresses;
    std::vector<std::pair<QString, std::function<void()>>> m_waitingForAddresses;
};

} // namespace morvane

#include "platform/vpn/systemvpnservice.h"

#include "platform/output/diagnostics.h"
#include "platform/vpn/networkmanagerdbus.h"
#include "platform/vpn/networkmanagervpnbackend.h"
#include "platform/vpn/simulatedvpnbackend.h"
#include "platform/vpn/trafficblockingvpnbackend.h"
#include "platform/vpn/unavailablevpnbackend.h"
#include "platform/vpn/vpnerror.h"
#include "platform/vpn/vpnmanager.h"

#include <QFile>

namespace morvane {

namespace {

std::unique_ptr<VPNBackend> unavailable(const QString &why)
{
    const Error error = vpnError(VPNErrorCode::ServiceUnavailable, QStringLiteral("No system VPN service was found: ") + why);
    printLine(error.localizedDescription());
    return std::make_unique<UnavailableVPNBackend>(error);
}

} // namespace

// NetworkManager need not be running yet: the service waits for it to appear on the bus.
std::unique_ptr<VPNBackend> SystemVPNService::backend(const QString &apiHost, QDBusConnection bus)
{
    if (!bus.isConnected() || !bus.interface())
        return unavailable(QStringLiteral("the system bus cannot be reached."));
    if (!QFile::exists(NetworkManagerDBus::strongSwanPluginFile))
        return unavailable(QStringLiteral("NetworkManager has no strongSwan (IKEv2) plugin; install network-manager-strongswan."));
    return std::make_unique<TrafficBlockingVPNBackend>(std::make_unique<NetworkManagerVPNBackend>(bus), apiHost);
}

void SystemVPNService::install([[maybe_unused]] const QString &apiHost)
{
#if MORVANE_SIMULATED_VPN
    printLine(QStringLiteral("This build simulates the system VPN service: connecting shows the status changes, "
                             "but no traffic goes through a tunnel."));
    VPNManager::shared().installBackend(std::make_unique<SimulatedVPNBackend>());
#else
    VPNManager::shared().installBackend(backend(apiHost));
#endif
}

} // namespace morvane

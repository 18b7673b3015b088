#include "connection/vpnhelper.h"

#include "platform/output/diagnostics.h"
#include "platform/vpn/vpnprotocolikev2.h"

namespace morvane {

VPNHelper &VPNHelper::shared()
{
    static VPNHelper helper;
    return helper;
}

VPNHelper::VPNHelper()
    : m_manager(VPNManager::shared())
{
}

VPNManager &VPNHelper::manager()
{
    return m_manager;
}

qint64 VPNHelper::currentStatus() const
{
    return m_manager.connection().status();
}

// Saves what is in memory, with no load first: the profile in memory is the one this process
// last wrote or loaded.
void VPNHelper::stopTunnel()
{
    if (const auto ikev2 = std::dynamic_pointer_cast<VPNProtocolIKEv2>(m_manager.protocolConfiguration()))
        ikev2->includeAllNetworks = false;
    m_manager.setOnDemandEnabled(false);
    m_manager.saveToPreferences([this](std::optional<Error> error) {
        if (error)
            printLine(QStringLiteral("Failed to save VPN Preferences: ") + error->localizedDescription());
        m_manager.connection().stopVPNTunnel();
    });
}

void VPNHelper::removeVPNProfile(std::function<void(std::optional<Error>)> completion)
{
    m_manager.loadFromPreferences([this, completion = std::move(completion)](std::optional<Error> error) {
        if (!error)
            return m_manager.removeFromPreferences(completion);
        if (completion)
            completion(error);
    });
}

} // namespace morvane

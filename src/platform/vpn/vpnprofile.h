#pragma once

#include "platform/vpn/ondemandruleconnect.h"
#include "platform/vpn/vpnprotocolconfiguration.h"

#include <QString>

#include <memory>
#include <vector>

namespace morvane {

// The application's one system VPN profile, as the manager holds it in memory and as the
// system service saves it. Copies share the protocol object, as the platform's objects do.
struct VPNProfile {
    std::shared_ptr<VPNProtocolConfiguration> protocolConfiguration;
    std::vector<OnDemandRuleConnect> onDemandRules;
    bool onDemandEnabled = false;
    QString localizedDescription;
    bool enabled = false;
};

} // namespace morvane

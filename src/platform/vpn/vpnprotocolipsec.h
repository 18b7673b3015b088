#pragma once

#include "platform/vpn/vpnprotocolconfiguration.h"

namespace morvane {

// An IKEv1 profile. The client writes only IKEv2 profiles, but the system may hand back a
// profile of this kind, and the client must leave its settings alone.
class VPNProtocolIPSec final : public VPNProtocolConfiguration {
public:
    bool operator==(const VPNProtocolIPSec &) const = default;
};

} // namespace morvane

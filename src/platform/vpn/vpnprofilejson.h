#pragma once

#include "platform/vpn/vpnprofile.h"

#include <QByteArray>

#include <optional>

namespace morvane {

// The file form of a saved VPN profile. Every field is kept; texts that were never set are left
// out, and the password reference is Base64.
class VPNProfileJson final {
public:
    static QByteArray encode(const VPNProfile &profile);
    // Absent for anything that is not a profile written by `encode`.
    static std::optional<VPNProfile> decode(const QByteArray &bytes);
};

} // namespace morvane

#pragma once

#include "platform/error/error.h"
#include "platform/vpn/vpnmanager.h"

#include <functional>
#include <optional>

namespace morvane {

// The client's one link to the system VPN profile and its tunnel.
class VPNHelper final {
public:
    static VPNHelper &shared();

    VPNHelper(const VPNHelper &) = delete;
    VPNHelper &operator=(const VPNHelper &) = delete;

    VPNManager &manager();

    // The tunnel's status as the system reports it now, without loading the profile.
    qint64 currentStatus() const;

    // Turns the kill switch off in the saved profile, then stops the tunnel (also when saving fails).
    void stopTunnel();

    // Loads, then removes the saved profile; `completion` gets the load's error, or else the removal's result.
    void removeVPNProfile(std::function<void(std::optional<Error>)> completion);

private:
    VPNHelper();

    VPNManager &m_manager;
};

} // namespace morvane

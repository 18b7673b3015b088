#pragma once

#include "platform/error/error.h"
#include "platform/vpn/vpnconnection.h"
#include "platform/vpn/vpnprofile.h"

#include <functional>
#include <memory>
#include <optional>

namespace morvane {

class VPNBackend;

// The application's one VPN profile: edited in memory, then loaded, saved or removed through the
// system service. Completions run on the main thread at a later turn of the event loop.
class VPNManager final {
public:
    using Completion = std::function<void(std::optional<Error> error)>;

    static VPNManager &shared();

    VPNManager(const VPNManager &) = delete;
    VPNManager &operator=(const VPNManager &) = delete;

    // Absent until a saved profile is loaded or one is set.
    std::shared_ptr<VPNProtocolConfiguration> protocolConfiguration() const;
    void setProtocolConfiguration(std::shared_ptr<VPNProtocolConfiguration> configuration);
    const std::vector<OnDemandRuleConnect> &onDemandRules() const;
    void setOnDemandRules(std::vector<OnDemandRuleConnect> rules);
    bool isOnDemandEnabled() const;
    void setOnDemandEnabled(bool enabled);
    QString localizedDescription() const;
    void setLocalizedDescription(const QString &description);
    bool isEnabled() const;
    void setEnabled(bool enabled);

    // Replaces the profile in memory with the saved one; with none saved, with an empty profile.
    void loadFromPreferences(Completion completion);
    // Saves the profile in memory as it is now (creating it on the first save).
    void saveToPreferences(Completion completion);
    // Deletes the saved profile; on success the profile in memory is emptied too, so a later
    // save cannot bring back a profile that was removed.
    void removeFromPreferences(Completion completion);

    VPNConnection &connection();

    // Puts `backend` in charge of the profile and the tunnel. A new backend is a new system
    // service: the profile in memory starts empty until it is loaded from there.
    void installBackend(std::unique_ptr<VPNBackend> backend);

private:
    VPNManager();
    ~VPNManager();

    VPNConnection m_connection;
    std::unique_ptr<VPNBackend> m_backend;
    VPNProfile m_profile;
};

} // namespace morvane

#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace morvane {

// What every tunnel protocol of a VPN profile has. Texts the profile never set stay absent.
class VPNProtocolConfiguration {
public:
    virtual ~VPNProtocolConfiguration() = default;

    std::optional<QString> serverAddress;
    std::optional<QString> username;
    // Persistent reference of the keychain item that holds the password; the password itself
    // never enters the profile.
    std::optional<QByteArray> passwordReference;
    bool includeAllNetworks = false;
    bool excludeLocalNetworks = false;

    bool operator==(const VPNProtocolConfiguration &) const = default;

protected:
    VPNProtocolConfiguration() = default;
    VPNProtocolConfiguration(const VPNProtocolConfiguration &) = default;
    VPNProtocolConfiguration &operator=(const VPNProtocolConfiguration &) = default;
};

} // namespace morvane

#pragma once

#include "platform/vpn/vpnbackend.h"

#include <QDBusConnection>

#include <memory>

namespace morvane {

// Chooses the system VPN service at start: NetworkManager whenever its strongSwan plugin is
// installed, running or not, otherwise one that fails every operation with the reason, which is
// printed once.
class SystemVPNService final {
public:
    SystemVPNService() = delete;

    // Looks at whether `bus` (the system bus) can be reached and at the installed plugins. NetworkManager's service comes
    // with the kill switch's traffic block, which lets HTTPS to `apiHost` (the service's API host) through.
    static std::unique_ptr<VPNBackend> backend(const QString &apiHost, QDBusConnection bus = QDBusConnection::systemBus());

    // The same choice, put in charge of the shared VPN manager; a build made for development
    // against the stand-in service (MORVANE_SIMULATED_VPN) installs the simulated service and says so.
    static void install(const QString &apiHost);
};

} // namespace morvane

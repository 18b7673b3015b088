#include "platform/vpn/vpnerror.h"

namespace morvane {

namespace {
QString descriptionOf(VPNErrorCode code)
{
    switch (code) {
    case VPNErrorCode::ConfigurationInvalid:
        return QStringLiteral("The VPN configuration is invalid.");
    case VPNErrorCode::ConfigurationDisabled:
        return QStringLiteral("The VPN configuration is disabled.");
    case VPNErrorCode::ConfigurationNotFound:
        return QStringLiteral("No VPN configuration is saved.");
    case VPNErrorCode::ConfigurationWriteFailed:
        return QStringLiteral("The VPN configuration could not be written.");
    }
    return {};
}
} // namespace

Error vpnError(VPNErrorCode code)
{
    return Error{VPNErrorDomain, qint64(code), descriptionOf(code)};
}

} // namespace morvane

#pragma once

#include "platform/error/error.h"

namespace morvane {

// Failures of the system VPN service travel in this domain.
inline const QString VPNErrorDomain = QStringLiteral("NEVPNErrorDomain");

enum class VPNErrorCode : qint64 {
    ConfigurationInvalid = 1,
    ConfigurationDisabled = 2,
    ConfigurationNotFound = 3,
    ConfigurationWriteFailed = 4,
};

// The error for `code`, with its text.
Error vpnError(VPNErrorCode code);

} // namespace morvane

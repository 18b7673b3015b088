#pragma once

#include <QtGlobal>

namespace morvane {

// States of the system VPN connection. A status is any qint64: the service may report values
// outside this list, and callers must treat those as unknown rather than reject them.
namespace VPNStatus {
inline constexpr qint64 Invalid = 0;
inline constexpr qint64 Disconnected = 1;
inline constexpr qint64 Connecting = 2;
inline constexpr qint64 Connected = 3;
inline constexpr qint64 Reasserting = 4;
inline constexpr qint64 Disconnecting = 5;

// Coming up, up, or getting back up: a tunnel that a start has nothing to add to.
inline constexpr bool isUnderway(qint64 status)
{
    return status == Connecting || status == Connected || status == Reasserting;
}
} // namespace VPNStatus

} // namespace morvane

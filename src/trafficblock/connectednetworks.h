#pragma once

#include "trafficblock/networkprefix.h"

#include <optional>
#include <string>
#include <vector>

namespace morvane::trafficblock {

// The networks this machine reaches directly, as the kernel's main routing table has them: each
// route there with no gateway and more specific than a default route, on a device that is not
// loopback. These are the local networks that may go past the tunnel.
namespace ConnectedNetworks {

inline constexpr std::size_t mostNetworks = 64;

// The networks, or why they could not be read.
struct Reading {
    std::vector<NetworkPrefix> networks;
    std::optional<std::string> failure;
};

Reading read();

} // namespace ConnectedNetworks

} // namespace morvane::trafficblock

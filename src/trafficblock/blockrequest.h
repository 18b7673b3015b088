#pragma once

#include "trafficblock/ipaddress.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::trafficblock {

// What the application asks of the privileged helper: put up the block for a tunnel, or take
// down whatever of ours is in place. The request travels as a few lines of text:
//
//   morvane-traffic-block 1
//   up                            or   down   (and nothing after it)
//   kill-switch yes|no
//   exclude-local-networks yes|no
//   server <address>              0 to 16 lines, the VPN server's addresses
//   api <address>                 0 to 16 lines, the service's API host's addresses
//
// Every line ends in a line feed, the lines come in this order, addresses are in canonical form
// and none repeats. Anything else is not a request.
struct BlockRequest {
    enum class Action { Up, Down };

    Action action = Action::Down;
    // Drop every packet that leaves outside the tunnel.
    bool killSwitch = false;
    // Let traffic to the local networks go past the tunnel.
    bool excludeLocalNetworks = false;
    std::vector<IPAddress> serverAddresses;
    std::vector<IPAddress> apiAddresses;

    static constexpr std::size_t largestSize = 2048;
    static constexpr std::size_t mostAddresses = 16;

    // Absent for anything that is not a request as described above, and for more than largestSize bytes.
    static std::optional<BlockRequest> read(std::string_view text);
    // The request's text; what read() takes back unchanged. An Up request with more addresses
    // than allowed, or with a repeated one, is no request: the caller keeps within the limits.
    std::string text() const;

    bool operator==(const BlockRequest &) const = default;
};

} // namespace morvane::trafficblock

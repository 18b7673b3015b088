#pragma once

#include <optional>
#include <string>

namespace morvane::trafficblock {

// Sends traffic for the local networks past the tunnel, or through it again.
//
// strongSwan puts the tunnel's routes in a table of their own (220), consulted by a routing rule
// of priority 220, ahead of the main table. One rule of ours just ahead of it (priority 219)
// consults the main table first but ignores its default route: the routes of the directly
// connected networks (and any other route more specific than the default) win there, and
// everything else falls through to the tunnel's table. Both IPv4 and IPv6 get the rule.
namespace LocalNetworkRouting {

inline constexpr unsigned rulePriority = 219;

// Puts the rules in place (`excluded`) or removes them; either is done when already so.
// Returns what failed, if anything.
std::optional<std::string> apply(bool excluded);

} // namespace LocalNetworkRouting

} // namespace morvane::trafficblock

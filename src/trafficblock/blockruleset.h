#pragma once

#include "trafficblock/blockrequest.h"

#include <string>
#include <string_view>

namespace morvane::trafficblock {

// The nftables commands that bring our one table in line with a request, as one transaction:
// the table is replaced whole, or removed, never left half written. Every address in the text
// is written from its bytes; nothing of the request's own text is copied into it.
//
// The table lets out only: loopback; the tunnel's device (userspace IPsec's "ipsec" devices) and
// packets that a kernel IPsec policy is about to encrypt; IKE and NAT-T (UDP 500 and 4500) and ESP
// to the VPN server; HTTPS to the service's API host; DHCP, DHCPv6 and IPv6 neighbour discovery
// on the links. With the local networks excluded, also traffic to the local networks' addresses
// (localNetworks below), but never DNS (port 53) outside the tunnel. Forwarded traffic (containers,
// virtual machines) gets the same treatment. Each accepting rule counts what it lets through, under
// a comment naming it, and a last rule counts what is dropped.
namespace BlockRuleset {

inline constexpr std::string_view tableName = "morvane";

// The commands for `request`: the table for an Up request with the kill switch on, its removal
// (also when there is none) for anything else.
std::string commandsFor(const BlockRequest &request);

// The destinations that count as local networks: the private IPv4 ranges (RFC 1918), link-local
// and multicast addresses and the limited broadcast; IPv6 unique local, link-local and multicast
// addresses. Home and office networks use these and the internet routes none of them, so they let
// nothing reach the internet, and they stay right when the computer moves to another network
// while the block is up.
inline constexpr std::string_view localNetworksV4 = "10.0.0.0/8, 172.16.0.0/12, 192.168.0.0/16, 169.254.0.0/16, "
                                                    "224.0.0.0/4, 255.255.255.255";
inline constexpr std::string_view localNetworksV6 = "fc00::/7, fe80::/10, ff00::/8";

} // namespace BlockRuleset

} // namespace morvane::trafficblock

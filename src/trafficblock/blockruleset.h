#pragma once

#include "trafficblock/blockrequest.h"
#include "trafficblock/networkprefix.h"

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
// on the links. With the local networks excluded, also traffic to the local networks (see
// localNetworks), but never DNS (port 53) outside the tunnel. Forwarded traffic (containers,
// virtual machines) gets the same treatment. Each accepting rule counts what it lets through, under
// a comment naming it, and a last rule counts what is dropped.
namespace BlockRuleset {

inline constexpr std::string_view tableName = "morvane";

// The commands for `request`: the table for an Up request with the kill switch on, its removal
// (also when there is none) for anything else. `connectedNetworks` are the networks the machine
// reaches directly.
std::string commandsFor(const BlockRequest &request, const std::vector<NetworkPrefix> &connectedNetworks = {});

// The destinations that count as local networks: the directly connected networks, and the
// addresses that never leave the link or the site: IPv4 link-local, multicast and the limited
// broadcast, IPv6 link-local and multicast (printers and media servers announce themselves by
// multicast). A private range that is reached through a gateway is not local: the VPN's own
// inner network is often one. The connected networks are those of the moment the block goes up.
std::vector<NetworkPrefix> localNetworks(const std::vector<NetworkPrefix> &connectedNetworks);

} // namespace BlockRuleset

} // namespace morvane::trafficblock

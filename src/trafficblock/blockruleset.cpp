/*
 * Builds the text handed to libnftables for a request. commandsFor always starts with an
 * add-then-delete of the table, and only for an Up request with the kill switch on does it append
 * the table that table() assembles. That table holds four address sets (servers and API hosts, one
 * per family), an output chain and a forward chain. The helpers write every address and prefix
 * from its bytes through IPAddress::text and NetworkPrefix::text. localNetworks merges fixed link-
 * and site-scoped ranges with the connected networks and keeps only the outermost ones.
 */
#include "trafficblock/blockruleset.h"

#include <vector>

namespace morvane::trafficblock::BlockRuleset {

namespace {

// The addresses of one family as an nftables set's elements; empty when there are none.
std::string elementsOf(const std::vector<IPAddress> &addresses, IPAddress::Family family)
{
    std::string elements;
    for (const IPAddress &address : addresses) {
        if (address.family() != family)
            continue;
        if (!elements.empty())
            elements += ", ";
        elements += address.text();
    }
    return elements;
}

// With no address of this family the set is still declared, only without an elements line, so the
// rules naming it with @ still resolve and simply match nothing.
std::string setDefinition(std::string_view name, const std::vector<IPAddress> &addresses, IPAddress::Family family)
{
    std::string definition = "  set " + std::string(name) + " {\n    type "
                             + (family == IPAddress::Family::V4 ? "ipv4_addr" : "ipv6_addr") + "\n";
    const std::string elements = elementsOf(addresses, family);
    if (!elements.empty())
        definition += "    elements = { " + elements + " }\n";
    return definition + "  }\n";
}

// Every rule carries its own counter and a comment holding `name`; rule("udp dport 53", "dns",
// "drop") gives `    udp dport 53 counter drop comment "dns"` and a line feed.
std::string rule(std::string_view match, std::string_view name, std::string_view verdict = "accept")
{
    return "    " + std::string(match) + " counter " + std::string(verdict) + " comment \"" + std::string(name) + "\"\n";
}

std::string prefixElements(const std::vector<NetworkPrefix> &prefixes, IPAddress::Family family)
{
    std::string elements;
    for (const NetworkPrefix &prefix : prefixes) {
        if (prefix.address().family() != family)
            continue;
        if (!elements.empty())
            elements += ", ";
        elements += prefix.text();
    }
    return elements;
}

// What both chains let through to the tunnel, and with the local networks excluded, to them.
std::string tunnelAndLocalRules(const BlockRequest &request, const std::vector<NetworkPrefix> &local)
{
    std::string rules = rule("oifname \"ipsec*\"", "tunnel device") + rule("rt ipsec exists", "kernel ipsec");
    // The DNS drops are written before the local-network accepts, and nftables stops at the first
    // accept or drop, so port 53 to a resolver inside a local prefix is still dropped.
    if (!request.excludeLocalNetworks)
        return rules;
    // A resolver on the local network would see every name looked up.
    rules += rule("udp dport 53", "dns", "drop") + rule("tcp dport 53", "dns", "drop");
    // When `local` comes from localNetworks, neither family's list is empty: its fixed ranges, or
    // a connected prefix that covers one of them, always remain.
    rules += rule("ip daddr { " + prefixElements(local, IPAddress::Family::V4) + " }", "local networks");
    rules += rule("ip6 daddr { " + prefixElements(local, IPAddress::Family::V6) + " }", "local networks");
    return rules;
}

// Each chain's policy is drop, so anything no rule accepts is dropped.
std::string chainHeader(std::string_view name, std::string_view hook)
{
    return "  chain " + std::string(name) + " {\n    type filter hook " + std::string(hook)
           + " priority filter; policy drop;\n";
}

std::string table(const BlockRequest &request, const std::vector<NetworkPrefix> &local)
{
    using Family = IPAddress::Family;
    // An inet table takes both IPv4 and IPv6 packets, so one table and one pair of chains serve
    // both families.
    std::string text = "table inet " + std::string(tableName) + " {\n";
    text += setDefinition("vpn_servers_v4", request.serverAddresses, Family::V4);
    text += setDefinition("vpn_servers_v6", request.serverAddresses, Family::V6);
    text += setDefinition("api_hosts_v4", request.apiAddresses, Family::V4);
    text += setDefinition("api_hosts_v6", request.apiAddresses, Family::V6);

    text += chainHeader("output", "output");
    text += rule("oifname \"lo\"", "loopback");
    text += tunnelAndLocalRules(request, local);
    text += rule("ip daddr @vpn_servers_v4 udp dport { 500, 4500 }", "ike");
    text += rule("ip6 daddr @vpn_servers_v6 udp dport { 500, 4500 }", "ike");
    text += rule("ip daddr @vpn_servers_v4 meta l4proto esp", "esp");
    text += rule("ip6 daddr @vpn_servers_v6 meta l4proto esp", "esp");
    text += rule("ip daddr @api_hosts_v4 tcp dport 443", "api");
    text += rule("ip6 daddr @api_hosts_v6 tcp dport 443", "api");
    // DHCP and DHCPv6 are matched by their ports alone, whatever the destination address.
    text += rule("udp sport 68 udp dport 67", "dhcp");
    text += rule("udp sport 546 udp dport 547", "dhcpv6");
    // Routers never forward neighbour discovery: its hop limit of 255 shows it stays on the link.
    text += rule("icmpv6 type { nd-router-solicit, nd-neighbor-solicit, nd-neighbor-advert } ip6 hoplimit 255",
                 "neighbour discovery");
    // This last rule has no verdict: it only counts, and the chain's drop policy then applies.
    text += "    counter comment \"dropped\"\n  }\n";

    // The forward chain gets only the tunnel and local-network rules, with no loopback, IKE, ESP,
    // API, DHCP or neighbour discovery.
    text += chainHeader("forward", "forward");
    text += tunnelAndLocalRules(request, local);
    text += "    counter comment \"dropped\"\n  }\n";
    return text + "}\n";
}

} // namespace

std::vector<NetworkPrefix> localNetworks(const std::vector<NetworkPrefix> &connectedNetworks)
{
    // Only the first two bytes vary for the IPv6 ranges; fe80::/10 and ff00::/8 need nothing more.
    const auto v4 = [](std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) { return IPAddress::v4({a, b, c, d}); };
    const auto v6 = [](std::uint8_t first, std::uint8_t second) {
        return IPAddress::v6({first, second, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    };
    std::vector<NetworkPrefix> local{{v4(169, 254, 0, 0), 16}, {v4(224, 0, 0, 0), 4}, {v4(255, 255, 255, 255), 32},
                                     {v6(0xfe, 0x80), 10}, {v6(0xff, 0x00), 8}};
    // The connected networks follow the fixed ranges, so when one repeats a fixed range, outermost
    // keeps the fixed one.
    local.insert(local.end(), connectedNetworks.begin(), connectedNetworks.end());
    // nftables refuses a set whose intervals overlap.
    return NetworkPrefix::outermost(local);
}

// For a Down request, or an Up one without the kill switch, only the two table lines are sent, so
// the table ends up absent.
std::string commandsFor(const BlockRequest &request, const std::vector<NetworkPrefix> &connectedNetworks)
{
    // Adding first makes the deletion valid when no table of ours exists yet.
    std::string commands = "add table inet " + std::string(tableName) + "\ndelete table inet " + std::string(tableName) + "\n";
    if (request.action == BlockRequest::Action::Up && request.killSwitch)
        commands += table(request, localNetworks(connectedNetworks));
    return commands;
}

} // namespace morvane::trafficblock::BlockRuleset

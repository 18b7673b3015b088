#include "trafficblock/blockruleset.h"

#include <nftables/libnftables.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace morvane::trafficblock;

namespace {

const std::string removal = "add table inet morvane\ndelete table inet morvane\n";

BlockRequest up(bool killSwitch, bool excludeLocalNetworks)
{
    BlockRequest request;
    request.action = BlockRequest::Action::Up;
    request.killSwitch = killSwitch;
    request.excludeLocalNetworks = excludeLocalNetworks;
    request.serverAddresses = {IPAddress::v4({198, 18, 0, 1}), IPAddress::v6({0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1})};
    request.apiAddresses = {IPAddress::v4({203, 0, 113, 5})};
    return request;
}

// libnftables checks the commands without applying them; the check needs CAP_NET_ADMIN.
std::optional<std::string> nftablesRefusal(const std::string &commands)
{
    nft_ctx *context = nft_ctx_new(NFT_CTX_DEFAULT);
    nft_ctx_set_dry_run(context, true);
    nft_ctx_buffer_error(context);
    std::optional<std::string> refusal;
    if (nft_run_cmd_from_buffer(context, commands.c_str()) != 0)
        refusal = nft_ctx_get_error_buffer(context);
    nft_ctx_free(context);
    return refusal;
}

TEST(BlockRuleset, WithoutTheKillSwitchOnlyRemovesTheTable)
{
    EXPECT_EQ(BlockRuleset::commandsFor(BlockRequest{}), removal);
    EXPECT_EQ(BlockRuleset::commandsFor(up(false, true)), removal);
}

TEST(BlockRuleset, ReplacesTheTableWithOneThatNamesTheServersAndTheAPIHost)
{
    const std::string commands = BlockRuleset::commandsFor(up(true, false));
    ASSERT_TRUE(commands.starts_with(removal + "table inet morvane {\n")) << commands;
    EXPECT_NE(commands.find("type ipv4_addr\n    elements = { 198.18.0.1 }"), std::string::npos) << commands;
    EXPECT_NE(commands.find("type ipv6_addr\n    elements = { 2001:db8::1 }"), std::string::npos) << commands;
    EXPECT_NE(commands.find("elements = { 203.0.113.5 }"), std::string::npos) << commands;
    EXPECT_NE(commands.find("hook output priority filter; policy drop;"), std::string::npos);
    EXPECT_NE(commands.find("hook forward priority filter; policy drop;"), std::string::npos);
    EXPECT_EQ(commands.find("local networks"), std::string::npos) << "local networks go through the tunnel";
    EXPECT_EQ(BlockRuleset::commandsFor(up(true, false), {{IPAddress::v4({192, 168, 1, 0}), 24}}), commands);
    EXPECT_EQ(commands.find("dport 53"), std::string::npos) << "with every other packet dropped, DNS needs no rule";
}

TEST(BlockRuleset, ExcludedLocalNetworksAreLetOutButTheirResolversAreNot)
{
    const std::vector<NetworkPrefix> connected{{IPAddress::v4({192, 168, 1, 0}), 24},
                                               {IPAddress::v6({0x20, 0x01, 0x0d, 0xb8, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), 64}};
    const std::string commands = BlockRuleset::commandsFor(up(true, true), connected);
    const std::size_t dnsDropped = commands.find("udp dport 53 counter drop");
    const std::size_t localAccepted =
        commands.find("ip daddr { 169.254.0.0/16, 224.0.0.0/4, 255.255.255.255/32, 192.168.1.0/24 } counter accept");
    ASSERT_NE(dnsDropped, std::string::npos) << commands;
    ASSERT_NE(localAccepted, std::string::npos) << commands;
    EXPECT_NE(commands.find("ip6 daddr { fe80::/10, ff00::/8, 2001:db8:5::/64 }"), std::string::npos) << commands;
    EXPECT_LT(dnsDropped, localAccepted);
    EXPECT_LT(commands.find("oifname \"ipsec*\""), dnsDropped) << "DNS through the tunnel still goes";
}

// nftables refuses overlapping intervals in one set.
TEST(BlockRuleset, LocalNetworksKeepOnlyTheOutermostOfOverlappingPrefixes)
{
    const auto v4 = [](std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d, unsigned length) {
        return NetworkPrefix(IPAddress::v4({a, b, c, d}), length);
    };
    const std::vector<NetworkPrefix> local =
        BlockRuleset::localNetworks({v4(192, 168, 1, 77, 24), v4(192, 168, 1, 0, 24), v4(169, 254, 3, 0, 24), v4(10, 0, 0, 0, 8),
                                     v4(10, 1, 0, 0, 16)});
    std::vector<std::string> texts;
    for (const NetworkPrefix &prefix : local)
        texts.push_back(prefix.text());
    EXPECT_EQ(texts, (std::vector<std::string>{"169.254.0.0/16", "224.0.0.0/4", "255.255.255.255/32", "fe80::/10",
                                               "ff00::/8", "192.168.1.0/24", "10.0.0.0/8"}));
}

TEST(BlockRuleset, NftablesTakesEveryVariant)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "checking rules with libnftables needs root";
    const std::vector<NetworkPrefix> connected{{IPAddress::v4({192, 168, 1, 0}), 24}, {IPAddress::v4({10, 0, 0, 0}), 8}};
    for (const BlockRequest &request : {up(true, true), up(true, false), BlockRequest{}}) {
        const std::string commands = BlockRuleset::commandsFor(request, connected);
        EXPECT_EQ(nftablesRefusal(commands), std::nullopt) << commands;
    }
    BlockRequest unresolved = up(true, false);
    unresolved.serverAddresses.clear();
    unresolved.apiAddresses.clear();
    EXPECT_EQ(nftablesRefusal(BlockRuleset::commandsFor(unresolved)), std::nullopt) << "empty sets are sets too";
}

} // namespace

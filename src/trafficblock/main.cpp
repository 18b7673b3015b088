// The privileged helper: reads one request from its standard input and brings the traffic block
// (our nftables table and the local-network routing rules) in line with it. It runs as root,
// started by pkexec on the application's behalf, and does nothing else.
//
// Exit status: 0 done; 64 not a request (nothing changed); 77 not run as root; 1 the change failed.

#include "trafficblock/blockrequest.h"
#include "trafficblock/blockruleset.h"
#include "trafficblock/blockstate.h"
#include "trafficblock/connectednetworks.h"
#include "trafficblock/localnetworkrouting.h"

#include <nftables/libnftables.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>

using namespace morvane::trafficblock;

namespace {

constexpr int notARequest = 64;
constexpr int notRoot = 77;
constexpr int failed = 1;

// Standard input up to one byte more than a request may have, so a longer one is refused.
std::optional<std::string> readInput()
{
    std::string input;
    char buffer[512];
    while (input.size() <= BlockRequest::largestSize) {
        const ssize_t count = read(STDIN_FILENO, buffer, sizeof buffer);
        if (count == 0)
            return input;
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return std::nullopt;
        input.append(buffer, std::size_t(count));
    }
    return input;
}

std::optional<std::string> applyRuleset(const BlockRequest &request)
{
    std::vector<NetworkPrefix> connected;
    if (request.excludeLocalNetworks) {
        ConnectedNetworks::Reading reading = ConnectedNetworks::read();
        if (reading.failure)
            return reading.failure;
        connected = std::move(reading.networks);
    }
    nft_ctx *context = nft_ctx_new(NFT_CTX_DEFAULT);
    if (!context)
        return std::string("libnftables could not start");
    nft_ctx_clear_include_paths(context);
    nft_ctx_buffer_output(context);
    nft_ctx_buffer_error(context);
    std::optional<std::string> failure;
    if (nft_run_cmd_from_buffer(context, BlockRuleset::commandsFor(request, connected).c_str()) != 0)
        failure = std::string("nftables refused the rules: ") + nft_ctx_get_error_buffer(context);
    nft_ctx_free(context);
    return failure;
}

int fail(const std::string &why)
{
    std::fprintf(stderr, "morvane-traffic-block: %s\n", why.c_str());
    return failed;
}

} // namespace

int main(int argc, char **)
{
    if (geteuid() != 0) {
        std::fprintf(stderr, "morvane-traffic-block: must run as root\n");
        return notRoot;
    }
    const std::optional<std::string> input = argc == 1 ? readInput() : std::nullopt;
    const std::optional<BlockRequest> request = input ? BlockRequest::read(*input) : std::nullopt;
    if (!request) {
        std::fprintf(stderr, "morvane-traffic-block: refused: not a well-formed request\n");
        return notARequest;
    }
    const bool up = request->action == BlockRequest::Action::Up;
    const bool routeLocalPast = up && request->excludeLocalNetworks;
    // The block stands before local traffic is let past the tunnel, and falls after.
    if (up) {
        if (const auto failure = applyRuleset(*request))
            return fail(*failure);
    }
    if (const auto failure = LocalNetworkRouting::apply(routeLocalPast))
        return fail(*failure);
    if (!up) {
        if (const auto failure = applyRuleset(*request))
            return fail(*failure);
    }
    if (const auto failure = BlockState::record(*request))
        return fail(*failure);
    return 0;
}

// The privileged helper's request reader over any bytes: what it takes is exactly the text its
// request writes, and turns into rules without fault.
#include "fuzzcheck.h"

#include "trafficblock/blockrequest.h"
#include "trafficblock/blockruleset.h"

using namespace morvane::trafficblock;
using morvane::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    const std::optional<BlockRequest> request = BlockRequest::read(input);
    if (!request)
        return 0;
    require(request->text() == input, "a request has one spelling, the one it is written in");
    require(BlockRequest::read(request->text()) == request, "a written request reads back");
    const std::string commands = BlockRuleset::commandsFor(*request);
    require(commands.find('\0') == std::string::npos, "the rules are text");
    return 0;
}

#include "trafficblock/blockrequest.h"

#include <gtest/gtest.h>

#include <string>

using namespace morvane::trafficblock;

namespace {

const std::string header = "morvane-traffic-block 1\n";
const std::string upBoth = header + "up\nkill-switch yes\nexclude-local-networks yes\n";

std::string addressLines(const std::string &key, int count)
{
    std::string lines;
    for (int i = 1; i <= count; ++i)
        lines += key + " 192.0.2." + std::to_string(i) + "\n";
    return lines;
}

struct ReadCase {
    const char *name;
    std::string text;
    bool isRequest;
};

class BlockRequestReading : public testing::TestWithParam<ReadCase> {};

TEST_P(BlockRequestReading, TakesOnlyWellFormedRequests)
{
    const std::optional<BlockRequest> request = BlockRequest::read(GetParam().text);
    EXPECT_EQ(request.has_value(), GetParam().isRequest);
    if (request) {
        EXPECT_EQ(request->text(), GetParam().text) << "a request reads back as the text it came from";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BlockRequestReading,
    testing::Values(
        ReadCase{"down", header + "down\n", true},
        ReadCase{"upWithoutAddresses", header + "up\nkill-switch no\nexclude-local-networks yes\n", true},
        ReadCase{"upWithBothFamilies", upBoth + "server 198.51.100.7\nserver 2001:db8::7\napi 203.0.113.9\napi 2001:db8:0:1::9\n", true},
        ReadCase{"mostAddresses", upBoth + addressLines("server", 16) + addressLines("api", 16), true},
        ReadCase{"tooManyServers", upBoth + addressLines("server", 17), false},
        ReadCase{"empty", "", false},
        ReadCase{"otherHeader", "morvane-traffic-block 2\ndown\n", false},
        ReadCase{"lastLineUnended", header + "down", false},
        ReadCase{"windowsLineEnds", "morvane-traffic-block 1\r\ndown\r\n", false},
        ReadCase{"somethingAfterDown", header + "down\nserver 192.0.2.1\n", false},
        ReadCase{"unknownAction", header + "flush\n", false},
        ReadCase{"flagsMissing", header + "up\nkill-switch yes\n", false},
        ReadCase{"flagsSwapped", header + "up\nexclude-local-networks yes\nkill-switch yes\n", false},
        ReadCase{"flagNotYesOrNo", header + "up\nkill-switch Yes\nexclude-local-networks no\n", false},
        ReadCase{"apiBeforeServer", upBoth + "api 192.0.2.1\nserver 192.0.2.2\n", false},
        ReadCase{"repeatedAddress", upBoth + "server 192.0.2.1\nserver 192.0.2.1\n", false},
        ReadCase{"hostName", upBoth + "server vpn.example.com\n", false},
        ReadCase{"prefixNotHost", upBoth + "server 192.0.2.0/24\n", false},
        ReadCase{"leadingZero", upBoth + "server 192.0.2.01\n", false},
        ReadCase{"upperCaseIPv6", upBoth + "server 2001:DB8::1\n", false},
        ReadCase{"uncompressedIPv6", upBoth + "server 2001:db8:0:0:0:0:0:1\n", false},
        ReadCase{"blankAfterAddress", upBoth + "server 192.0.2.1 \n", false},
        ReadCase{"twoBlanks", upBoth + "server  192.0.2.1\n", false},
        ReadCase{"nulInLine", upBoth + std::string("server 192.0.2.1\0\n", 18), false},
        ReadCase{"commandText", upBoth + "server 192.0.2.1; flush ruleset\n", false},
        ReadCase{"tooLarge", upBoth + std::string(BlockRequest::largestSize, '\n'), false}),
    [](const testing::TestParamInfo<ReadCase> &info) { return std::string(info.param.name); });

TEST(BlockRequestWriting, ARequestSurvivesWritingAndReading)
{
    BlockRequest request;
    request.action = BlockRequest::Action::Up;
    request.killSwitch = true;
    request.serverAddresses = {IPAddress::v4({198, 18, 0, 1}), IPAddress::v6({0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1})};
    request.apiAddresses = {IPAddress::v4({127, 0, 0, 1})};

    EXPECT_EQ(request.text(), header + "up\nkill-switch yes\nexclude-local-networks no\nserver 198.18.0.1\n"
                                       "server 2001:db8::1\napi 127.0.0.1\n");
    EXPECT_EQ(BlockRequest::read(request.text()), request);
}

} // namespace

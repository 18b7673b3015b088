#include "service/serverresponse.h"

#include <gtest/gtest.h>

using namespace morvane;

namespace {

TEST(ServerResponse, NeedsBothMembersAsTexts)
{
    const HTTPResponse response{QUrl(QStringLiteral("https://example.net/api/")), 200};
    const auto made = ServerResponse::fromResponse(response, *JSON::fromData(R"({"short_name":"FR","continent":"Europe"})"));
    ASSERT_TRUE(made.has_value());
    EXPECT_EQ(made->shortName(), QStringLiteral("FR"));
    EXPECT_EQ(made->continent(), QStringLiteral("Europe"));

    for (const char *body : {R"({"short_name":"FR"})", R"({"short_name":"FR","continent":7})",
                             R"({"short_name":null,"continent":"Europe"})", R"(["FR","Europe"])"})
        EXPECT_FALSE(ServerResponse::fromResponse(response, *JSON::fromData(body)).has_value()) << body;
}

} // namespace

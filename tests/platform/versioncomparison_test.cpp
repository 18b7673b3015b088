#include "platform/updater/versioncomparison.h"

#include <gtest/gtest.h>

using namespace morvane;

namespace {

TEST(VersionComparison, ComparesPartByPartAsNumbers)
{
    struct Case {
        const char *a;
        const char *b;
        int order;
    };
    const Case cases[] = {
        {"1.10", "1.9", 1},       // not as text
        {"1.2", "1.2.0", 0},      // missing parts are zero
        {"1.2.0.1", "1.2", 1},
        {"2", "10", -1},
        {"01.002", "1.2", 0},     // leading zeros do not count
        {"1.99999999999999999999999", "1.99999999999999999999998", 1}, // longer than any integer
        {"0", "0.0.0", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(compareVersions(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.order);
        EXPECT_EQ(compareVersions(QString::fromLatin1(c.b), QString::fromLatin1(c.a)), -c.order);
    }
}

TEST(VersionComparison, OnlyNumbersJoinedByDotsAreVersions)
{
    for (const char *valid : {"1", "1.2.3", "0.10"})
        EXPECT_TRUE(isValidVersion(QString::fromLatin1(valid))) << valid;
    for (const char *invalid : {"", "1.", ".1", "1..2", "1.2b", "v1.2", "1.2-beta", " 1.2", "-1", "1,2"})
        EXPECT_FALSE(isValidVersion(QString::fromLatin1(invalid))) << invalid;
}

} // namespace

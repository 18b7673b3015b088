#include "service/reviewpromptcounters.h"

#include <gtest/gtest.h>

using namespace morvane;

namespace {

TEST(ReviewPromptCounters, AFreshStoreHasNoCountAndNoVersion)
{
    const UserDefaults &defaults = UserDefaults::standard();
    EXPECT_EQ(integer(defaults, UserDefaultsKey::reviewWorthyActionCount), 0);
    EXPECT_FALSE(string(defaults, UserDefaultsKey::lastReviewRequestAppVersion).has_value());
}

TEST(ReviewPromptCounters, ValuesAreStoredUnderTheRawKeysAndNothingRemoves)
{
    UserDefaults &defaults = UserDefaults::standard();
    set(defaults, qint64(3), UserDefaultsKey::reviewWorthyActionCount);
    set(defaults, QVariant(QStringLiteral("1.4.0")), UserDefaultsKey::lastReviewRequestAppVersion);
    EXPECT_EQ(defaults.integer(QStringLiteral("reviewWorthyActionCount")), 3);
    EXPECT_EQ(string(defaults, UserDefaultsKey::lastReviewRequestAppVersion), QStringLiteral("1.4.0"));

    set(defaults, QVariant(), UserDefaultsKey::lastReviewRequestAppVersion);
    EXPECT_FALSE(defaults.contains(QStringLiteral("lastReviewRequestAppVersion")));
}

TEST(ReviewPromptCounters, KeysParseOnlyFromTheirExactText)
{
    EXPECT_EQ(userDefaultsKeyFromRawValue(QStringLiteral("reviewWorthyActionCount")), UserDefaultsKey::reviewWorthyActionCount);
    EXPECT_EQ(userDefaultsKeyFromRawValue(QStringLiteral("lastReviewRequestAppVersion")),
              UserDefaultsKey::lastReviewRequestAppVersion);
    EXPECT_FALSE(userDefaultsKeyFromRawValue(QStringLiteral("ReviewWorthyActionCount")).has_value());
    EXPECT_FALSE(userDefaultsKeyFromRawValue(QString()).has_value());
}

} // namespace

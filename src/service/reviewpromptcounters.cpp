/*
 * Maps each review-prompt key to its stored name and forwards typed reads and writes to
 * UserDefaults under that name. rawValue and userDefaultsKeyFromRawValue are inverses over the two
 * keys.
 */
#include "service/reviewpromptcounters.h"

namespace morvane {

QString rawValue(UserDefaultsKey key)
{
    switch (key) {
    case UserDefaultsKey::reviewWorthyActionCount:
        return QStringLiteral("reviewWorthyActionCount");
    case UserDefaultsKey::lastReviewRequestAppVersion:
        return QStringLiteral("lastReviewRequestAppVersion");
    }
    // Reached only for a value outside the enumerators, e.g. one made by a cast, since the switch
    // covers both.
    Q_UNREACHABLE();
}

std::optional<UserDefaultsKey> userDefaultsKeyFromRawValue(const QString &text)
{
    // A linear search over both keys that reuses rawValue, so the two directions share one set of
    // names.
    for (const UserDefaultsKey key : {UserDefaultsKey::reviewWorthyActionCount, UserDefaultsKey::lastReviewRequestAppVersion})
        if (rawValue(key) == text)
            return key;
    return std::nullopt;
}

qint64 integer(const UserDefaults &defaults, UserDefaultsKey key)
{
    return defaults.integer(rawValue(key));
}

std::optional<QString> string(const UserDefaults &defaults, UserDefaultsKey key)
{
    return defaults.string(rawValue(key));
}

void set(UserDefaults &defaults, qint64 value, UserDefaultsKey key)
{
    defaults.setInteger(value, rawValue(key));
}

void set(UserDefaults &defaults, const QVariant &value, UserDefaultsKey key)
{
    defaults.setObject(value, rawValue(key));
}

} // namespace morvane

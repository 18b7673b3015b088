#pragma once

#include "platform/settings/userdefaults.h"

#include <QString>
#include <QVariant>

#include <optional>

namespace morvane {

// Typed keys for the counters behind an application-review prompt. Nothing asks for a review yet.
enum class UserDefaultsKey { reviewWorthyActionCount, lastReviewRequestAppVersion };

QString rawValue(UserDefaultsKey key);
// Exact, case-sensitive match against the raw values.
std::optional<UserDefaultsKey> userDefaultsKeyFromRawValue(const QString &text);

// 0 when the entry is missing.
qint64 integer(const UserDefaults &defaults, UserDefaultsKey key);
// Nothing when the entry is missing.
std::optional<QString> string(const UserDefaults &defaults, UserDefaultsKey key);
void set(UserDefaults &defaults, qint64 value, UserDefaultsKey key);
// An invalid QVariant removes the entry.
void set(UserDefaults &defaults, const QVariant &value, UserDefaultsKey key);

} // namespace morvane

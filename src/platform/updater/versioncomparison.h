#pragma once

#include <QString>

namespace morvane {

// A version is one or more whole numbers joined by dots ("1.10.2"); nothing else is accepted.
bool isValidVersion(const QString &version);

// Compares two valid versions part by part as numbers, missing trailing parts counting as zero
// ("1.2" equals "1.2.0", "1.10" is newer than "1.9"). Negative, zero or positive like strcmp.
int compareVersions(const QString &a, const QString &b);

} // namespace morvane

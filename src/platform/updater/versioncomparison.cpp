#include "platform/updater/versioncomparison.h"

#include <QStringList>

#include <algorithm>

namespace morvane {

namespace {

bool isNumber(QStringView part)
{
    return !part.isEmpty() && std::all_of(part.begin(), part.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// Parts may be longer than any integer type, so they are compared as digit strings.
int compareNumbers(QStringView a, QStringView b)
{
    while (a.size() > 1 && a.front() == u'0')
        a = a.mid(1);
    while (b.size() > 1 && b.front() == u'0')
        b = b.mid(1);
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

} // namespace

bool isValidVersion(const QString &version)
{
    const QStringList parts = version.split(u'.');
    return std::all_of(parts.begin(), parts.end(), [](const QString &part) { return isNumber(part); });
}

int compareVersions(const QString &a, const QString &b)
{
    const QStringList left = a.split(u'.');
    const QStringList right = b.split(u'.');
    const qsizetype count = std::max(left.size(), right.size());
    for (qsizetype i = 0; i < count; ++i) {
        const QString l = i < left.size() ? left[i] : QStringLiteral("0");
        const QString r = i < right.size() ? right[i] : QStringLiteral("0");
        if (const int order = compareNumbers(l, r); order != 0)
            return order < 0 ? -1 : 1;
    }
    return 0;
}

} // namespace morvane

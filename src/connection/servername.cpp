#include "connection/servername.h"

#include <QStringList>

#include <algorithm>

#include <arpa/inet.h>

namespace morvane {

namespace {

constexpr qsizetype longestHostName = 253;
constexpr qsizetype longestLabel = 63;

bool isLetterOrDigit(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
        || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}

bool isLabel(QStringView label)
{
    if (label.isEmpty() || label.size() > longestLabel)
        return false;
    if (label.front() == QLatin1Char('-') || label.back() == QLatin1Char('-'))
        return false;
    return std::all_of(label.begin(), label.end(), [](QChar c) { return isLetterOrDigit(c) || c == QLatin1Char('-'); });
}

bool isHostName(const QString &name)
{
    if (name.isEmpty() || name.size() > longestHostName)
        return false;
    const auto labels = QStringView(name).split(QLatin1Char('.'));
    return std::all_of(labels.begin(), labels.end(), isLabel);
}

// inet_pton takes only the plain forms: no octal or shortened IPv4, no IPv6 scope.
bool isAddress(const QString &name)
{
    if (name.size() > INET6_ADDRSTRLEN)
        return false;
    const QByteArray text = name.toLatin1();
    if (text.contains('\0'))
        return false;
    unsigned char address[sizeof(in6_addr)];
    return inet_pton(AF_INET, text.constData(), address) == 1 || inet_pton(AF_INET6, text.constData(), address) == 1;
}

} // namespace

bool isServerName(const QString &name)
{
    return isHostName(name) || isAddress(name);
}

} // namespace morvane

#include "connection/servername.h"

#include <gtest/gtest.h>

using namespace morvane;

TEST(ServerName, HostNamesAndAddressesAreServersAndNothingElseIs)
{
    const struct {
        QString name;
        bool accepted;
    } cases[] = {
        {QStringLiteral("vpn.e2e.test"), true},
        {QStringLiteral("de-1.example.net"), true},
        {QStringLiteral("localhost"), true},
        {QStringLiteral("198.18.0.1"), true},
        {QStringLiteral("2001:db8::1"), true},
        {QString(63, QLatin1Char('a')) + QStringLiteral(".net"), true},
        {(QString(63, QLatin1Char('a')) + QLatin1Char('.')).repeated(3) + QString(61, QLatin1Char('a')), true},
        {QString(), false},
        {QStringLiteral("vpn.e2e.test") + QChar(0) + QStringLiteral("evil"), false},
        {QStringLiteral("198.18.0.1") + QChar(0), false},
        {QStringLiteral("%any"), false},
        {QStringLiteral("%any6"), false},
        {QStringLiteral("vpn.e2e.test."), false},
        {QStringLiteral(".vpn.e2e.test"), false},
        {QStringLiteral("vpn..e2e.test"), false},
        {QStringLiteral("-vpn.e2e.test"), false},
        {QStringLiteral("vpn-.e2e.test"), false},
        {QStringLiteral("vpn e2e.test"), false},
        {QStringLiteral("vpn_e2e.test"), false},
        {QStringLiteral("*.e2e.test"), false},
        {QStringLiteral("CN=vpn.e2e.test"), false},
        {QStringLiteral("vpn.e2e.test,other.test"), false},
        {QStringLiteral("bücher.example"), false},
        {QStringLiteral("fe80::1%eth0"), false},
        {QStringLiteral("[2001:db8::1]"), false},
        {QString(64, QLatin1Char('a')) + QStringLiteral(".net"), false},
        {(QString(63, QLatin1Char('a')) + QLatin1Char('.')).repeated(3) + QString(62, QLatin1Char('a')), false},
        {QString(200000, QLatin1Char('a')), false},
    };
    for (const auto &[name, accepted] : cases) {
        SCOPED_TRACE(name.left(80).toStdString());
        EXPECT_EQ(isServerName(name), accepted);
    }
}

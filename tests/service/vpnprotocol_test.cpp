#include "service/vpnprotocol.h"

#include <gtest/gtest.h>

using namespace morvane;

namespace {

TEST(VPNProtocol, RawValuesAreUtf8TextsThatReadBackAsTheirCase)
{
    const std::vector<std::tuple<VPNProtocol, QByteArray>> cases{
        {VPNProtocol::Optimal, "Optimal"},
        {VPNProtocol::IKEv2, "IPSecIKEv2"},
        {VPNProtocol::OpenVPNudp, "OpenVPN\xc2\xae UDP"},
        {VPNProtocol::OpenVPNtcp, "OpenVPN\xc2\xae TCP"},
        {VPNProtocol::Wireguard, "Wireguard\xc2\xae"},
    };
    for (const auto &[protocol, utf8] : cases) {
        SCOPED_TRACE(utf8.toStdString());
        EXPECT_EQ(rawValue(protocol).toUtf8(), utf8);
        EXPECT_EQ(vpnProtocolFromRawValue(QString::fromUtf8(utf8)), protocol);
    }
    EXPECT_EQ(rawValue(VPNProtocol::OpenVPNudp).toUtf8().size(), 13);
    EXPECT_EQ(rawValue(VPNProtocol::OpenVPNtcp).toUtf8().size(), 13);
    EXPECT_EQ(rawValue(VPNProtocol::Wireguard).toUtf8().size(), 11);
}

TEST(VPNProtocol, OnlyTheWholeTextInItsExactCaseNamesAProtocol)
{
    for (const QString &text : {QStringLiteral("optimal"), QStringLiteral("Optimal "), QStringLiteral(" Optimal"),
                                QStringLiteral("OpenVPN UDP"), QStringLiteral("OpenVPN(R) UDP"), QStringLiteral("IKEv2"),
                                QStringLiteral("Wireguard"), QString()}) {
        EXPECT_FALSE(vpnProtocolFromRawValue(text).has_value()) << text.toStdString();
    }
}

} // namespace

/*
 * Keeps one table that pairs each protocol with its stored text and looks it up in both
 * directions, so encoding and decoding share the same strings.
 */
#include "service/vpnprotocol.h"

#include <array>
#include <utility>

namespace morvane {

namespace {
// The source is UTF-8: "®" is the two bytes C2 AE.
const std::array<std::pair<VPNProtocol, QString>, 5> &rawValues()
{
    // Built once, on the first call; both lookups search by value, so the order of the entries
    // does not matter.
    static const std::array<std::pair<VPNProtocol, QString>, 5> values{{
        {VPNProtocol::Optimal, QStringLiteral("Optimal")},
        {VPNProtocol::IKEv2, QStringLiteral("IPSecIKEv2")},
        {VPNProtocol::OpenVPNudp, QStringLiteral("OpenVPN® UDP")},
        {VPNProtocol::OpenVPNtcp, QStringLiteral("OpenVPN® TCP")},
        {VPNProtocol::Wireguard, QStringLiteral("Wireguard®")},
    }};
    return values;
}
} // namespace

QString rawValue(VPNProtocol protocol)
{
    // A linear scan over five entries; note that IKEv2 is stored as "IPSecIKEv2", not under its
    // enumerator name.
    for (const auto &[candidate, text] : rawValues())
        if (candidate == protocol)
            return text;
    Q_UNREACHABLE();
}

std::optional<VPNProtocol> vpnProtocolFromRawValue(const QString &rawValue)
{
    for (const auto &[protocol, text] : rawValues())
        if (text == rawValue)
            return protocol;
    // Text in different case, or without the ® sign, matches nothing.
    return std::nullopt;
}

} // namespace morvane

#pragma once

#include "platform/settings/setting.h"

#include <QString>
#include <QVariant>

#include <optional>

namespace morvane {

// The tunnel protocol a user may choose. The choice is only kept: every tunnel is the IKEv2 profile.
enum class VPNProtocol {
    Optimal,
    IKEv2,
    OpenVPNudp,
    OpenVPNtcp,
    Wireguard,
};

// The text that stands for the protocol in the stored settings.
QString rawValue(VPNProtocol protocol);

// The protocol whose raw text is exactly `rawValue` (case-sensitive), or nothing.
std::optional<VPNProtocol> vpnProtocolFromRawValue(const QString &rawValue);

// Kept as its raw text; a text that names no protocol reads as the setting's default.
template <>
struct SettingCodec<VPNProtocol> {
    static QVariant encode(VPNProtocol value) { return rawValue(value); }
    static std::optional<VPNProtocol> decode(const QVariant &stored) { return vpnProtocolFromRawValue(stored.toString()); }
};

} // namespace morvane

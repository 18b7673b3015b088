#pragma once

#include "platform/error/error.h"
#include "platform/vpn/vpnerror.h"

#include <QDBusMessage>
#include <QMap>
#include <QString>
#include <QVariantMap>

namespace morvane {

// A NetworkManager connection's settings as they travel over D-Bus (a{sa{sv}}): setting name to
// property name to value.
using ConnectionSettings = QMap<QString, QVariantMap>;
// The string dictionaries inside a setting (a{ss}), e.g. a VPN's data and secrets.
using StringDictionary = QMap<QString, QString>;

// The names under which NetworkManager and its strongSwan plugin are reached on the system bus.
namespace NetworkManagerDBus {
inline const QString service = QStringLiteral("org.freedesktop.NetworkManager");
inline const QString managerPath = QStringLiteral("/org/freedesktop/NetworkManager");
inline const QString settingsPath = QStringLiteral("/org/freedesktop/NetworkManager/Settings");
inline const QString agentManagerPath = QStringLiteral("/org/freedesktop/NetworkManager/AgentManager");
inline const QString secretAgentPath = QStringLiteral("/org/freedesktop/NetworkManager/SecretAgent");

inline const QString managerInterface = QStringLiteral("org.freedesktop.NetworkManager");
inline const QString settingsInterface = QStringLiteral("org.freedesktop.NetworkManager.Settings");
inline const QString connectionInterface = QStringLiteral("org.freedesktop.NetworkManager.Settings.Connection");
inline const QString activeConnectionInterface = QStringLiteral("org.freedesktop.NetworkManager.Connection.Active");
inline const QString vpnConnectionInterface = QStringLiteral("org.freedesktop.NetworkManager.VPN.Connection");
inline const QString ip4ConfigInterface = QStringLiteral("org.freedesktop.NetworkManager.IP4Config");
inline const QString agentManagerInterface = QStringLiteral("org.freedesktop.NetworkManager.AgentManager");
inline const QString secretAgentInterface = QStringLiteral("org.freedesktop.NetworkManager.SecretAgent");
inline const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// The VPN service type of the strongSwan plugin.
inline const QString strongSwanServiceType = QStringLiteral("org.freedesktop.NetworkManager.strongswan");
// Where the plugin tells NetworkManager it is installed.
inline const QString strongSwanPluginFile = QStringLiteral("/usr/lib/NetworkManager/VPN/nm-strongswan-service.name");

// An active connection's State, as NetworkManager numbers them.
enum ActiveConnectionState : uint { ActiveActivating = 1, ActiveActivated = 2, ActiveDeactivating = 3, ActiveDeactivated = 4 };

// What the application says when NetworkManager is not on the bus.
inline const QString notRunning = QStringLiteral("NetworkManager is not running.");

// The error for a failed call to NetworkManager: that it is not running, or `what` went wrong
// (a sentence without its full stop) and NetworkManager's reason.
Error serviceError(VPNErrorCode code, const QString &what, const QDBusMessage &reply);

// Makes the dictionary types above known to QtDBus; safe to call more than once.
void registerTypes();
} // namespace NetworkManagerDBus

} // namespace morvane

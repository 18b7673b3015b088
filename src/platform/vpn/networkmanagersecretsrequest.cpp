#include "platform/vpn/networkmanagersecretsrequest.h"

#include "platform/vpn/networkmanagerprofile.h"
#include "platform/vpn/vpnerror.h"

namespace morvane {

namespace {
const QString noSecretsError = QStringLiteral("org.freedesktop.NetworkManager.SecretAgent.NoSecrets");
const QString vpnSetting = QStringLiteral("vpn");
// The plugin's secret is the agent's: NetworkManager asks for it at each start and never stores it.
const QString agentOwned = QStringLiteral("1");

SecretsRefusal refusal(const QString &why, bool concernsOurConnection)
{
    return SecretsRefusal{noSecretsError, vpnError(VPNErrorCode::ConnectionFailed, why), concernsOurConnection};
}
} // namespace

std::variant<NetworkManagerSecretsRequest, SecretsRefusal>
NetworkManagerSecretsRequest::from(const ConnectionSettings &connection, const QString &settingName, uint flags,
                                   const QString &uuid)
{
    if (connection.value(QStringLiteral("connection")).value(QStringLiteral("uuid")).toString() != uuid)
        return refusal(QStringLiteral("Not the application's VPN connection."), false);
    const QVariantMap vpn = connection.value(vpnSetting);
    // Handed a password it does not own, NetworkManager writes it into the connection's file.
    if (settingName != vpnSetting
        || vpn.value(QStringLiteral("service-type")).toString() != NetworkManagerDBus::strongSwanServiceType
        || NetworkManagerProfile::stringDictionary(vpn.value(QStringLiteral("data"))).value(QStringLiteral("password-flags"))
               != agentOwned)
        return refusal(QStringLiteral("The VPN connection was changed outside the application and no longer leaves "
                                      "its password to it, so the password was not handed over."),
                       true);
    // The keychain holds only the password NetworkManager has just seen fail.
    if (flags & requestNew)
        return refusal(QStringLiteral("The VPN password was not accepted, and the keychain holds no other."), true);
    const QString reference = NetworkManagerProfile::stringDictionary(
                                  connection.value(QStringLiteral("user")).value(QStringLiteral("data")))
                                  .value(NetworkManagerProfile::passwordReferenceKey);
    if (reference.isEmpty())
        return refusal(QStringLiteral("The VPN password could not be read: the VPN configuration names no keychain item."),
                       true);
    return NetworkManagerSecretsRequest{QByteArray::fromBase64(reference.toLatin1()), bool(flags & allowInteraction)};
}

} // namespace morvane

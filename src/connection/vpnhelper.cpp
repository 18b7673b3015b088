#include "connection/vpnhelper.h"

#include "connection/servername.h"
#include "platform/output/diagnostics.h"
#include "platform/vpn/vpnprotocolikev2.h"
#include "service/client.h"
#include "service/osstatuserror.h"
#include "service/preferences.h"
#include "service/vpnkeychain.h"

namespace morvane {

VPNHelper &VPNHelper::shared()
{
    static VPNHelper helper;
    return helper;
}

VPNHelper::VPNHelper()
    : m_manager(VPNManager::shared())
{
}

VPNManager &VPNHelper::manager()
{
    return m_manager;
}

qint64 VPNHelper::currentStatus() const
{
    return m_manager.connection().status();
}

void VPNHelper::setupVPN()
{
    m_manager.loadFromPreferences([this](std::optional<Error> error) {
        if (error)
            return printLine(QStringLiteral("Error loading VPN preferences: ") + error->localizedDescription());
        addPersonalVPNConfigV2();
    });
}

// Saves what is in memory, with no load first: the profile in memory is the one this process
// last wrote or loaded.
void VPNHelper::stopTunnel()
{
    ++m_stopsRequested;
    if (const auto ikev2 = std::dynamic_pointer_cast<VPNProtocolIKEv2>(m_manager.protocolConfiguration()))
        ikev2->includeAllNetworks = false;
    m_manager.setOnDemandEnabled(false);
    m_manager.saveToPreferences([this](std::optional<Error> error) {
        if (error)
            printLine(QStringLiteral("Failed to save VPN Preferences: ") + error->localizedDescription());
        m_manager.connection().stopVPNTunnel();
    });
}

void VPNHelper::removeVPNProfile(std::function<void(std::optional<Error>)> completion)
{
    ++m_stopsRequested;
    m_manager.loadFromPreferences([this, completion = std::move(completion)](std::optional<Error> error) {
        if (!error)
            return m_manager.removeFromPreferences(completion);
        if (completion)
            completion(error);
    });
}

void VPNHelper::addPersonalVPNConfigV2()
{
    printLine(QStringLiteral("addPersonalVPNConfigV2 called"));
    const QString configId = QString::number(Preferences::configId());
    const quint64 stopsBefore = m_stopsRequested;
    Client::shared().IPSecConfiguration(configId, [this, stopsBefore](std::optional<Error> error,
                                                                      std::optional<JSON> configuration) {
        handleConfigurationReply(error, configuration, stopsBefore);
    });
}

void VPNHelper::handleConfigurationReply(const std::optional<Error> &error, const std::optional<JSON> &configuration)
{
    handleConfigurationReply(error, configuration, m_stopsRequested);
}

void VPNHelper::handleConfigurationReply(const std::optional<Error> &error, const std::optional<JSON> &configuration,
                                         quint64 stopsBefore)
{
    // The user stopped the tunnel, or logged out, while the configuration was on its way:
    // bringing the tunnel up now would undo what they asked for.
    if (m_stopsRequested != stopsBefore)
        return printLine(QStringLiteral("Connect abandoned: the tunnel was stopped before its configuration arrived"));
    if (configuration && isUsableConfiguration(*configuration))
        return configureAndStart(*configuration, stopsBefore);
    printLine(QStringLiteral("Failed to retrieve IPSec configuration: ") + failureReason(error, configuration));
}

// A reply with the service's error object, or without a server to connect to, is no
// configuration: writing it would overwrite the stored credentials with empty texts. A server
// that is no host name or address is none either (see isServerName).
bool VPNHelper::isUsableConfiguration(const JSON &configuration)
{
    const std::optional<QString> server = configuration[Client::Keys::serverDomain].string();
    return !configuration[Client::Keys::errors].exists() && server && isServerName(*server);
}

QString VPNHelper::failureReason(const std::optional<Error> &error, const std::optional<JSON> &reply)
{
    if (error)
        return error->localizedDescription();
    if (!reply)
        return QStringLiteral("Unknown error");
    const QString message = (*reply)[Client::Keys::message].stringValue();
    return message.isEmpty() ? QStringLiteral("The reply names no server.") : message;
}

// The credentials are stored before the profile is written, and the profile reads the server
// and user name back from the keychain, so what the profile names is what the keychain holds.
// The password never enters the profile: it goes by the reference of its keychain item.
void VPNHelper::configureAndStart(const JSON &configuration, quint64 stopsBefore)
{
    Preferences::setVpnUsername(configuration[Client::Keys::radiusLogin].stringValue());
    Preferences::setVpnPassword(configuration[Client::Keys::radiusPassword].stringValue());
    Preferences::setServer(configuration[Client::Keys::serverDomain].stringValue());

    auto ikev2 = std::make_shared<VPNProtocolIKEv2>();
    ikev2->authenticationMethod = IKEv2AuthenticationMethod::None;
    ikev2->useExtendedAuthentication = true;
    ikev2->serverAddress = Preferences::server();
    ikev2->remoteIdentifier = Preferences::server();
    ikev2->username = Preferences::vpnUsername();
    try {
        ikev2->passwordReference =
            VPNKeychain::persistentReferenceFor(QStringLiteral(MORVANE_BUNDLE_ID), Preferences::Keys::vpnPassword,
                                                configuration[Client::Keys::radiusPassword].stringValue().toUtf8());
    } catch (const OSStatusError &thrown) {
        return printLine(QStringLiteral("Error setting up password reference: ") + thrown.error().textualDescription());
    }
    const IKESecurityAssociationParameters parameters{IKEEncryptionAlgorithm::AES256GCM, IKEIntegrityAlgorithm::SHA384,
                                                      DiffieHellmanGroup::Group31};
    ikev2->ikeSecurityAssociationParameters = parameters;
    ikev2->childSecurityAssociationParameters = parameters;
    ikev2->enablePFS = true;
    ikev2->mtu = 1300;

    // The kill switch is two features under one setting: bring the tunnel up on any interface,
    // and send all traffic through it.
    m_manager.setOnDemandRules({OnDemandRuleConnect{OnDemandInterfaceType::Any}});
    m_manager.setOnDemandEnabled(Preferences::killSwitch());
    ikev2->includeAllNetworks = Preferences::killSwitch();
    ikev2->excludeLocalNetworks = Preferences::excludeLocalNetworks();

    m_manager.setProtocolConfiguration(ikev2);
    m_manager.setLocalizedDescription(QStringLiteral("Morvane"));
    m_manager.setEnabled(true);

    const QString server = Preferences::server().value_or(QStringLiteral("Unknown"));
    printLine(QStringLiteral("Attempting to connect to server: ") + server);
    m_manager.saveToPreferences([this, stopsBefore](std::optional<Error> error) {
        if (m_stopsRequested != stopsBefore)
            return printLine(QStringLiteral("Connect abandoned: the tunnel was stopped before it started"));
        startTunnelAfterSave(error);
    });
}

// Starts straight from what was just saved, with no reload in between.
void VPNHelper::startTunnelAfterSave(const std::optional<Error> &saveError)
{
    if (saveError)
        // The label and the error are two items of one line, a blank apart: two blanks in all.
        return printLine(QStringLiteral("Save Error:  ") + saveError->textualDescription());
    if (const auto startError = m_manager.connection().startVPNTunnel())
        return printLine(QStringLiteral("Error starting VPN Tunnel: ") + startError->textualDescription());
    printLine(QStringLiteral("Add config: Start VPN"));
}

} // namespace morvane

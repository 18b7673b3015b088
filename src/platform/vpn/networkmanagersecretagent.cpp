#include "platform/vpn/networkmanagersecretagent.h"

#include "platform/dispatch/backgroundqueue.h"
#include "platform/keychain/secretstore.h"
#include "platform/vpn/networkmanagersecretsrequest.h"
#include "platform/vpn/vpnerror.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>

namespace morvane {

namespace {
const QString noSecretsError = QStringLiteral("org.freedesktop.NetworkManager.SecretAgent.NoSecrets");
const QString permissionDeniedError = QStringLiteral("org.freedesktop.NetworkManager.SecretAgent.PermissionDenied");
const QString agentCanceledError = QStringLiteral("org.freedesktop.NetworkManager.SecretAgent.AgentCanceled");
// The item the tunnel's configuration keeps the VPN password in: the only one the agent reads.
const QString passwordAccount = QStringLiteral("vpnPassword");

Error passwordUnavailable(const QString &why)
{
    return vpnError(VPNErrorCode::ConnectionFailed, QStringLiteral("The VPN password could not be read: ") + why);
}

// The VPN password, when `reference` names the application's own item. Anything running as the
// user can edit the reference in the connection, so it is never followed to another item: that
// would hand, say, the account's password to whatever server the connection names. Runs on the
// background queue.
std::variant<QString, Error> readPassword(const QByteArray &reference, bool mayPrompt)
{
    SecretStore &store = currentSecretStore();
    const QString service = QStringLiteral(MORVANE_BUNDLE_ID);
    StoredSecret item;
    const KeychainStatus status = mayPrompt ? store.find(service, passwordAccount, &item)
                                            : store.findWithoutPrompt(service, passwordAccount, &item);
    if (status == keychainInteractionNotAllowed && !mayPrompt)
        return passwordUnavailable(QStringLiteral("the keyring is locked, and NetworkManager allowed no prompt to unlock it."));
    if (status != keychainSuccess)
        return passwordUnavailable(keychainStatusText(status));
    if (item.persistentReference != reference)
        return passwordUnavailable(QStringLiteral("the VPN configuration names a keychain item other than the VPN password."));
    return QString::fromUtf8(item.data);
}
} // namespace

NetworkManagerSecretAgent::NetworkManagerSecretAgent(QDBusConnection bus, QString connectionUuid, QObject *parent)
    : QDBusVirtualObject(parent)
    , m_bus(std::move(bus))
    , m_uuid(std::move(connectionUuid))
    , m_managerWatcher(NetworkManagerDBus::service, m_bus,
                       QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration)
{
    NetworkManagerDBus::registerTypes();
    connect(&m_managerWatcher, &QDBusServiceWatcher::serviceRegistered, this, [this] { registerAgent(); });
    connect(&m_managerWatcher, &QDBusServiceWatcher::serviceUnregistered, this, [this] {
        m_registered = false;
        m_managerOwner.clear();
        // Nobody is left to take their answers.
        m_pending.clear();
    });
}

// NetworkManager forgets the agent when the program leaves the bus; an agent that goes while the
// program stays says so itself.
NetworkManagerSecretAgent::~NetworkManagerSecretAgent()
{
    m_bus.unregisterObject(NetworkManagerDBus::secretAgentPath);
    if (m_registered)
        m_bus.send(QDBusMessage::createMethodCall(NetworkManagerDBus::service, NetworkManagerDBus::agentManagerPath,
                                                  NetworkManagerDBus::agentManagerInterface, QStringLiteral("Unregister")));
}

void NetworkManagerSecretAgent::start()
{
    m_bus.registerVirtualObject(NetworkManagerDBus::secretAgentPath, this);
    registerAgent();
}

bool NetworkManagerSecretAgent::isRegistered() const
{
    return m_registered;
}

void NetworkManagerSecretAgent::ensureRegistered()
{
    if (m_registered)
        return emit registrationFinished(std::nullopt);
    if (!m_registering)
        registerAgent();
}

// The owner is looked up first: requests are answered only when they come from it.
void NetworkManagerSecretAgent::registerAgent()
{
    m_registered = false;
    m_registering = true;
    const QDBusPendingCall owner = m_bus.interface()->asyncCall(QStringLiteral("GetNameOwner"), NetworkManagerDBus::service);
    auto *ownerWatch = new QDBusPendingCallWatcher(owner, this);
    connect(ownerWatch, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        const QDBusPendingReply<QString> ownerReply = *call;
        if (ownerReply.isError()) {
            m_registering = false;
            return emit registrationFinished(
                vpnError(VPNErrorCode::ServiceUnavailable, ownerReply.error().message()));
        }
        m_managerOwner = ownerReply.value();
        QDBusMessage request = QDBusMessage::createMethodCall(
            NetworkManagerDBus::service, NetworkManagerDBus::agentManagerPath,
            NetworkManagerDBus::agentManagerInterface, QStringLiteral("RegisterWithCapabilities"));
        request << QStringLiteral(MORVANE_BUNDLE_ID) << 0u;
        auto *registration = new QDBusPendingCallWatcher(m_bus.asyncCall(request), this);
        connect(registration, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *done) {
            done->deleteLater();
            const QDBusPendingReply<> reply = *done;
            m_registering = false;
            m_registered = !reply.isError();
            emit registrationFinished(m_registered ? std::nullopt
                                                   : std::optional(vpnError(VPNErrorCode::ConnectionFailed,
                                                                            QStringLiteral("NetworkManager did not take the application's secret agent: ")
                                                                                + reply.error().message())));
        });
    });
}

bool NetworkManagerSecretAgent::handleMessage(const QDBusMessage &message, const QDBusConnection &connection)
{
    if (message.interface() != NetworkManagerDBus::secretAgentInterface)
        return false;
    const QString member = message.member();
    if (member != QStringLiteral("GetSecrets") && member != QStringLiteral("CancelGetSecrets")
        && member != QStringLiteral("SaveSecrets") && member != QStringLiteral("DeleteSecrets"))
        return false;
    if (!isFromManager(message))
        return connection.send(
            message.createErrorReply(permissionDeniedError, QStringLiteral("Only NetworkManager may call the agent.")));
    if (member == QStringLiteral("GetSecrets"))
        getSecrets(message);
    else if (member == QStringLiteral("CancelGetSecrets"))
        cancelGetSecrets(message);
    else
        connection.send(message.createReply());
    return true;
}

QString NetworkManagerSecretAgent::introspect(const QString &) const
{
    return QStringLiteral(R"(<interface name="org.freedesktop.NetworkManager.SecretAgent">
  <method name="GetSecrets">
    <arg name="connection" type="a{sa{sv}}" direction="in"/>
    <arg name="connection_path" type="o" direction="in"/>
    <arg name="setting_name" type="s" direction="in"/>
    <arg name="hints" type="as" direction="in"/>
    <arg name="flags" type="u" direction="in"/>
    <arg name="secrets" type="a{sa{sv}}" direction="out"/>
  </method>
  <method name="CancelGetSecrets">
    <arg name="connection_path" type="o" direction="in"/>
    <arg name="setting_name" type="s" direction="in"/>
  </method>
  <method name="SaveSecrets">
    <arg name="connection" type="a{sa{sv}}" direction="in"/>
    <arg name="connection_path" type="o" direction="in"/>
  </method>
  <method name="DeleteSecrets">
    <arg name="connection" type="a{sa{sv}}" direction="in"/>
    <arg name="connection_path" type="o" direction="in"/>
  </method>
</interface>
)");
}

bool NetworkManagerSecretAgent::isFromManager(const QDBusMessage &message) const
{
    return !m_managerOwner.isEmpty() && message.service() == m_managerOwner;
}

void NetworkManagerSecretAgent::getSecrets(const QDBusMessage &request)
{
    const QList<QVariant> arguments = request.arguments();
    if (request.signature() != QStringLiteral("a{sa{sv}}osasu") || arguments.size() != 5) {
        m_bus.send(request.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("GetSecrets takes (a{sa{sv}}osasu).")));
        return;
    }
    const auto connection = qdbus_cast<ConnectionSettings>(arguments.at(0).value<QDBusArgument>());
    const QString connectionPath = arguments.at(1).value<QDBusObjectPath>().path();
    const QString settingName = arguments.at(2).toString();
    const auto judged = NetworkManagerSecretsRequest::from(connection, settingName, arguments.at(4).toUInt(), m_uuid);
    if (const auto *refused = std::get_if<SecretsRefusal>(&judged))
        return refuse(request, refused->errorName, refused->error, refused->concernsOurConnection);

    const auto &secretsRequest = std::get<NetworkManagerSecretsRequest>(judged);
    request.setDelayedReply(true);
    const quint64 id = ++m_lastRequest;
    m_pending.emplace(id, PendingRequest{request, connectionPath, settingName});
    backgroundQueueAsync<std::variant<QString, Error>>(
        [reference = secretsRequest.passwordReference, mayPrompt = secretsRequest.mayPrompt] {
            return readPassword(reference, mayPrompt);
        },
        [agent = QPointer(this), id](const std::variant<QString, Error> &password) {
            if (agent)
                agent->answer(id, password);
        });
}

void NetworkManagerSecretAgent::answer(quint64 id, const std::variant<QString, Error> &password)
{
    const auto pending = m_pending.find(id);
    if (pending == m_pending.end())
        return;
    const PendingRequest request = std::move(pending->second);
    m_pending.erase(pending);
    if (const Error *unavailable = std::get_if<Error>(&password))
        return refuse(request.message, noSecretsError, *unavailable, true);
    const StringDictionary secrets{{QStringLiteral("password"), std::get<QString>(password)}};
    const ConnectionSettings answer{{request.settingName, {{QStringLiteral("secrets"), QVariant::fromValue(secrets)}}}};
    m_bus.send(request.message.createReply(QVariant::fromValue(answer)));
}

// NetworkManager gave up on the request (the activation was cancelled, or timed out): the request
// is answered at once as cancelled, and the keychain's answer, when it comes, goes nowhere.
void NetworkManagerSecretAgent::cancelGetSecrets(const QDBusMessage &request)
{
    if (request.signature() != QStringLiteral("os")) {
        m_bus.send(request.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("CancelGetSecrets takes (os).")));
        return;
    }
    const QString connectionPath = request.arguments().at(0).value<QDBusObjectPath>().path();
    const QString settingName = request.arguments().at(1).toString();
    std::erase_if(m_pending, [&](const auto &entry) {
        const PendingRequest &pending = entry.second;
        if (pending.connectionPath != connectionPath || pending.settingName != settingName)
            return false;
        m_bus.send(pending.message.createErrorReply(agentCanceledError, QStringLiteral("The request was cancelled.")));
        return true;
    });
    m_bus.send(request.createReply());
}

void NetworkManagerSecretAgent::refuse(const QDBusMessage &request, const QString &errorName, const Error &error,
                                       bool concernsOurConnection)
{
    if (concernsOurConnection)
        emit secretsRefused(error);
    m_bus.send(request.createErrorReply(errorName, error.localizedDescription()));
}

} // namespace morvane

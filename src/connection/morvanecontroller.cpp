#include "connection/morvanecontroller.h"

#include "platform/observable/publish.h"

#include "connection/regionordering.h"
#include "connection/vpnhelper.h"
#include "platform/dispatch/backgroundqueue.h"
#include "platform/dispatch/mainqueue.h"
#include "platform/json/decodingerror.h"
#include "platform/keychain/keychain.h"
#include "platform/output/diagnostics.h"
#include "platform/vpn/serveraddressbook.h"
#include "platform/vpn/vpnconnection.h"
#include "platform/vpn/vpnstatus.h"
#include "service/client.h"
#include "service/preferences.h"

#include <QMetaType>
#include <QPointer>

#include <algorithm>

namespace morvane {

namespace {

// The service's trial request wants a uid field, and this is what the program has always sent.
const QString trialRequestUid = QStringLiteral("String");

const QString voucherFailedMessage = QStringLiteral("Error. Please try again.");

QString statusName(qint64 status)
{
    switch (status) {
    case VPNStatus::Invalid:
        return QStringLiteral("invalid");
    case VPNStatus::Disconnected:
        return QStringLiteral("disconnected");
    case VPNStatus::Connecting:
        return QStringLiteral("connecting");
    case VPNStatus::Connected:
        return QStringLiteral("connected");
    case VPNStatus::Reasserting:
        return QStringLiteral("reasserting");
    case VPNStatus::Disconnecting:
        return QStringLiteral("disconnecting");
    default:
        return QStringLiteral("unknown");
    }
}

// Each region's server by its name and address, so a connect behind the kill switch's block can
// reach a server no lookup can find then.
QHash<QString, QHostAddress> serverAddressesOf(const QList<VPNRegion> &regions)
{
    QList<std::pair<QString, QString>> servers;
    servers.reserve(regions.size());
    for (const VPNRegion &region : regions)
        servers.append({region.server_domain(), region.ip()});
    return ServerAddressBook::readable(servers);
}

QString describe(const std::optional<Error> &error)
{
    return error ? error->localizedDescription() : QStringLiteral("Unknown error");
}

QString planCaption(const JSON &plan)
{
    if (plan["status"].stringValue() != QLatin1String("active"))
        return MorvaneController::expiredPlanCaption;
    if (plan["is_unlimited"].boolValue())
        return QStringLiteral("Current Plan: Lifetime");
    if (plan["is_trial"].boolValue())
        return QStringLiteral("Current Plan: Trial");
    return QStringLiteral("Current Plan: ") + plan["name"].stringValue();
}

// What a refused voucher means, by the service's code for it.
QString voucherRefusal(const JSON &reply)
{
    const std::optional<QString> code = reply["code"].string();
    if (code == QLatin1String("E0141"))
        return QStringLiteral("The code is incorrect. Please try again.");
    if (code == QLatin1String("E0142"))
        return QStringLiteral("This code has already been used.");
    if (code == QLatin1String("E0143"))
        return QStringLiteral("This code is invalid. Please get in touch with support.");
    return voucherFailedMessage;
}

// The region the next connect uses: the stored server while the service still offers it,
// else the service's first region, in the service's own order. Nothing for an empty list.
std::optional<JSON> defaultRegion(const QList<JSON> &regions)
{
    if (regions.isEmpty())
        return std::nullopt;
    const QString stored = Preferences::server().value_or(QString());
    if (!stored.isEmpty()) {
        const auto match = std::find_if(regions.cbegin(), regions.cend(), [&stored](const JSON &region) {
            return region["server_domain"].stringValue() == stored;
        });
        if (match != regions.cend())
            return *match;
    }
    return regions.front();
}

} // namespace

MorvaneController::MorvaneController(QObject *parent)
    : QObject(parent)
    , m_currentRegion(Preferences::configId())
{
    qRegisterMetaType<QList<VPNRegion>>();
    qRegisterMetaType<std::optional<qint64>>();
}

void MorvaneController::setIsTrialPossible(bool value)
{
    publish(this, m_isTrialPossible, value, &MorvaneController::isTrialPossibleChanged);
}

void MorvaneController::toggleIsTrialPossible()
{
    setIsTrialPossible(!m_isTrialPossible);
}

void MorvaneController::setShowRedeem(bool value)
{
    publish(this, m_showRedeem, value, &MorvaneController::showRedeemChanged);
}

void MorvaneController::toggleShowRedeem()
{
    setShowRedeem(!m_showRedeem);
}

void MorvaneController::setShowSettings(bool value)
{
    publish(this, m_showSettings, value, &MorvaneController::showSettingsChanged);
}

void MorvaneController::toggleShowSettings()
{
    setShowSettings(!m_showSettings);
}

void MorvaneController::setShowPricing(bool value)
{
    publish(this, m_showPricing, value, &MorvaneController::showPricingChanged);
}

void MorvaneController::toggleShowPricing()
{
    setShowPricing(!m_showPricing);
}

void MorvaneController::setShowAlert(bool value)
{
    publish(this, m_showAlert, value, &MorvaneController::showAlertChanged);
}

void MorvaneController::toggleShowAlert()
{
    setShowAlert(!m_showAlert);
}

void MorvaneController::setRedeemAlertMessage(const QString &value)
{
    publish(this, m_redeemAlertMessage, value, &MorvaneController::redeemAlertMessageChanged);
}

void MorvaneController::setCode(const QString &value)
{
    publish(this, m_code, value, &MorvaneController::codeChanged);
}

void MorvaneController::setSubscription(const QString &value)
{
    publish(this, m_subscription, value, &MorvaneController::subscriptionChanged);
}

void MorvaneController::setConnected(qint64 value)
{
    publish(this, m_connected, value, &MorvaneController::connectedChanged);
}

void MorvaneController::setRegions(QList<VPNRegion> value)
{
    publish(this, m_regions, std::move(value), &MorvaneController::regionsChanged);
}

void MorvaneController::setCurrentRegion(std::optional<qint64> value)
{
    publish(this, m_currentRegion, value, &MorvaneController::currentRegionChanged);
}

void MorvaneController::initialize()
{
    VPNManager &manager = VPNHelper::shared().manager();
    manager.loadFromPreferences([self = QPointer(this)](std::optional<Error> error) {
        if (error) {
            printLine(QStringLiteral("Error loading VPN preferences: ") + error->localizedDescription());
            return;
        }
        mainQueueAsync([self] {
            if (!self)
                return;
            const bool hasProfile = VPNHelper::shared().manager().protocolConfiguration() != nullptr;
            self->setConnected(hasProfile ? VPNHelper::shared().currentStatus() : VPNStatus::Disconnected);
        });
    });
    // Registered before the load answers, so no status change in between is missed.
    connect(&manager.connection(), &VPNConnection::statusDidChange, this, &MorvaneController::vpnNotification);
}

void MorvaneController::didReceiveMemoryWarning()
{
}

void MorvaneController::didSelectRegion(const VPNRegion &region)
{
    if (m_subscription == expiredPlanCaption) {
        toggleShowPricing();
        return;
    }
    Preferences::setServer(region.server_domain());
    Preferences::setConfigId(region.id());
    doConnect();
    Preferences::setCountryConnected(region.country_name());
}

void MorvaneController::didSelectRegion(qint64 regionId)
{
    if (const std::optional<VPNRegion> region = regionById(regionId))
        didSelectRegion(*region);
}

std::optional<VPNRegion> MorvaneController::regionById(qint64 regionId) const
{
    const auto found = std::find_if(m_regions.cbegin(), m_regions.cend(),
                                    [regionId](const VPNRegion &region) { return region.id() == regionId; });
    if (found == m_regions.cend())
        return std::nullopt;
    return *found;
}

void MorvaneController::loadRegions()
{
    Client::shared().userRegionsWithData(
        [self = QPointer(this)](std::optional<Error> error, std::optional<JSON> json, std::optional<QByteArray> data) {
            if (self)
                self->applyRegionsReply(error, json, data);
        });
}

void MorvaneController::applyRegionsReply(const std::optional<Error> &error, const std::optional<JSON> &json,
                                          const std::optional<QByteArray> &data)
{
    if (!json) {
        printLine(QStringLiteral("Error while getting regions: ") + describe(error));
        return;
    }
    if (!data)
        return storeDefaultRegion(*json);
    // A list of many thousands of regions takes a while to decode and order: that happens away
    // from the main thread, and the list is published, and the default stored, when it is done.
    backgroundQueueAsync<DecodedRegions>([reply = *json] { return decodeRegions(reply); },
                                         [self = QPointer(this), reply = *json](DecodedRegions decoded) {
                                             if (!self)
                                                 return;
                                             self->publishRegions(decoded);
                                             self->storeDefaultRegion(reply);
                                         });
}

// The reply is the body the client parsed, so decoding its document is decoding the body.
MorvaneController::DecodedRegions MorvaneController::decodeRegions(const JSON &reply)
{
    DecodedRegions result;
    try {
        result.decoded = VPNRegion::decodeList(reply.raw());
        result.steps = RegionOrdering::displaySteps(result.decoded);
        result.serverAddresses = serverAddressesOf(result.decoded);
    } catch (const DecodingError &error) {
        result.decodingError = error.textualDescription();
    }
    return result;
}

// A body that does not decode leaves the published list as it was, but that list is still put
// in order again.
void MorvaneController::publishRegions(const DecodedRegions &reply)
{
    if (reply.steps) {
        ServerAddressBook::shared().replace(reply.serverAddresses);
        setRegions(reply.decoded);
    } else
        printLine(reply.decodingError);
    const RegionOrdering::DisplaySteps steps = reply.steps ? *reply.steps : RegionOrdering::displaySteps(m_regions);
    setRegions(steps.sorted);
    if (!steps.withoutNearest)
        return;
    setRegions(*steps.withoutNearest);
    setRegions(*steps.optimalFirst);
}

void MorvaneController::storeDefaultRegion(const JSON &reply)
{
    // The stored default follows the service's order, not the display order.
    const std::optional<JSON> chosen = defaultRegion(reply.arrayValue());
    if (!chosen)
        return;
    mainQueueAsync([server = (*chosen)["server_domain"].stringValue(), configId = (*chosen)["id"].intValue()] {
        Preferences::setServer(server);
        Preferences::setConfigId(configId);
    });
}

void MorvaneController::processServerResponse(const std::optional<Error> &error, const std::optional<JSON> &json)
{
    if (!json) {
        printLine(QStringLiteral("Error while logging in: ") + describe(error));
        return;
    }
    if (const std::optional<QString> token = (*json)["access_token"].string())
        Preferences::setToken(*token);
    if (const std::optional<QString> message = (*json)["message"].string())
        printLine(QStringLiteral("Somerrror! ") + QLatin1Char(' ') + *message);
}

// The status is read again when the queued block runs, so a burst of changes settles on the
// latest one.
void MorvaneController::vpnNotification(VPNConnection *connection)
{
    if (!connection)
        return;
    mainQueueAsync([self = QPointer(this), connection = QPointer(connection)] {
        if (self && connection)
            self->setConnected(connection->status());
    });
    printLine(QStringLiteral("NEVPNConnection.status: ") + statusName(connection->status()));
    // A tunnel that fails or dies says why, or the user sees only that it is down.
    if (connection->status() == VPNStatus::Disconnected)
        if (const std::optional<Error> error = connection->lastDisconnectError())
            printLine(QStringLiteral("VPN connection failed: ") + error->localizedDescription());
}

void MorvaneController::doConnect()
{
    switch (m_connected) {
    case VPNStatus::Connecting:
    case VPNStatus::Connected:
    case VPNStatus::Reasserting:
        VPNHelper::shared().stopTunnel();
        return;
    case VPNStatus::Invalid:
    case VPNStatus::Disconnected:
        if (m_subscription == expiredPlanCaption)
            toggleShowPricing();
        else
            VPNHelper::shared().setupVPN();
        return;
    default:
        // Disconnecting, or a status the system has no name for: wait for the next one.
        return;
    }
}

void MorvaneController::showCurrentSubscription()
{
    Client::shared().userCurrentPlan([self = QPointer(this)](std::optional<Error>, std::optional<JSON> json) {
        if (self && json)
            self->setSubscription(planCaption(*json));
    });
    Client::shared().isTrialPossible(trialRequestUid, [self = QPointer(this)](std::optional<Error>,
                                                                               std::optional<JSON> json) {
        if (self && json)
            self->setIsTrialPossible((*json)["isTrialPossible"].stringValue() == QLatin1String("true"));
    });
}

void MorvaneController::redeemCode()
{
    const KeychainRead email = Preferences::defaultKeychain().read(Preferences::Keys::email);
    if (email.missing()) {
        // Without the account's address there is no account to redeem for: end the session.
        Preferences::setEmail(std::nullopt);
        Preferences::setToken(std::nullopt);
        Preferences::setPassword(std::nullopt);
        VPNHelper::shared().stopTunnel();
        return;
    }
    if (!email.value) {
        // The keyring is locked or did not answer: the account is still there, so nothing is
        // deleted, and the redemption ends as one that failed.
        applyVoucherReply(std::nullopt, std::nullopt);
        return;
    }
    Client::shared().redeemCodeByEmail(
        *email.value, m_code,
        [self = QPointer(this)](std::optional<Error>, std::optional<JSON> json, std::optional<qint64> status) {
            if (self)
                self->applyVoucherReply(json, status);
        });
}

void MorvaneController::applyVoucherReply(const std::optional<JSON> &json, std::optional<qint64> status)
{
    setRedeemAlertMessage(voucherFailedMessage);
    // A 200 means applied, whatever the body says.
    if (status == 200)
        setRedeemAlertMessage(QStringLiteral("The code has been applied successfully."));
    else if (status && json)
        setRedeemAlertMessage(voucherRefusal(*json));
    showCurrentSubscription();
    toggleShowAlert();
}

} // namespace morvane

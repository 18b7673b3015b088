#pragma once

#include "connection/regionordering.h"
#include "connection/vpnregion.h"
#include "platform/error/error.h"
#include "platform/json/json.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace morvane {

class VPNConnection;

// The connection side of the main screen: the region list and the selection, the tunnel's
// status, the plan caption and trial flag, the voucher code with its result, and the flags that
// open the voucher, settings and pricing sheets. Every write of a field announces itself, also
// when the value does not change; the screens bind to the fields and call the operations.
class MorvaneController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isTrialPossible READ isTrialPossible WRITE setIsTrialPossible NOTIFY isTrialPossibleChanged)
    Q_PROPERTY(bool showRedeem READ showRedeem WRITE setShowRedeem NOTIFY showRedeemChanged)
    Q_PROPERTY(bool showSettings READ showSettings WRITE setShowSettings NOTIFY showSettingsChanged)
    Q_PROPERTY(bool showPricing READ showPricing WRITE setShowPricing NOTIFY showPricingChanged)
    Q_PROPERTY(bool showAlert READ showAlert WRITE setShowAlert NOTIFY showAlertChanged)
    Q_PROPERTY(QString redeemAlertMessage READ redeemAlertMessage WRITE setRedeemAlertMessage NOTIFY
                   redeemAlertMessageChanged)
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY codeChanged)
    Q_PROPERTY(QString subscription READ subscription WRITE setSubscription NOTIFY subscriptionChanged)
    Q_PROPERTY(qint64 connected READ connected WRITE setConnected NOTIFY connectedChanged)
    Q_PROPERTY(QList<morvane::VPNRegion> regions READ regions WRITE setRegions NOTIFY regionsChanged)
    Q_PROPERTY(std::optional<qint64> currentRegion READ currentRegion WRITE setCurrentRegion NOTIFY currentRegionChanged)

public:
    // The caption of a plan that is no longer active. Connecting and choosing a region are
    // refused while the caption is exactly this text.
    static inline const QString expiredPlanCaption = QStringLiteral("Your Plan Has Expired");

    // Starts with the stored region selected; sends nothing and observes nothing yet.
    explicit MorvaneController(QObject *parent = nullptr);

    bool isTrialPossible() const { return m_isTrialPossible; }
    void setIsTrialPossible(bool value);
    void toggleIsTrialPossible();
    bool showRedeem() const { return m_showRedeem; }
    void setShowRedeem(bool value);
    void toggleShowRedeem();
    bool showSettings() const { return m_showSettings; }
    void setShowSettings(bool value);
    void toggleShowSettings();
    bool showPricing() const { return m_showPricing; }
    void setShowPricing(bool value);
    void toggleShowPricing();
    bool showAlert() const { return m_showAlert; }
    void setShowAlert(bool value);
    void toggleShowAlert();
    const QString &redeemAlertMessage() const { return m_redeemAlertMessage; }
    void setRedeemAlertMessage(const QString &value);
    const QString &code() const { return m_code; }
    void setCode(const QString &value);
    const QString &subscription() const { return m_subscription; }
    void setSubscription(const QString &value);
    // One of the `VPNStatus` values, or whatever else the system reports.
    qint64 connected() const { return m_connected; }
    void setConnected(qint64 value);
    // In display order: the optimal entry first, then by name.
    const QList<VPNRegion> &regions() const { return m_regions; }
    void setRegions(QList<VPNRegion> value);
    std::optional<qint64> currentRegion() const { return m_currentRegion; }
    void setCurrentRegion(std::optional<qint64> value);

    // Reads the system VPN profile to learn the status, and follows the status from now on.
    // Each call adds one more status observer; all of them go with the controller.
    void initialize();
    void didReceiveMemoryWarning();
    // Stores the region as the one to connect to, then connects or disconnects. With an expired
    // plan it only toggles the pricing sheet.
    void didSelectRegion(const VPNRegion &region);
    void didSelectRegion(qint64 regionId);
    std::optional<VPNRegion> regionById(qint64 regionId) const;
    // Fetches the region list and publishes it in display order; keeps a stored server and
    // config id that the list offers, or else stores the list's first region for the next connect.
    void loadRegions();
    // Stores the access token of a reply, or prints what went wrong.
    void processServerResponse(const std::optional<Error> &error, const std::optional<JSON> &json);
    void vpnNotification(morvane::VPNConnection *connection);
    // The connect button: stops a tunnel that is up or on its way up, starts one when there is
    // none (unless the plan has expired), and leaves a tunnel that is going down alone.
    void doConnect();
    // Refreshes the plan caption and the trial flag from the service.
    void showCurrentSubscription();
    // Redeems `code` for the stored e-mail address and shows the outcome in the alert.
    void redeemCode();

signals:
    void isTrialPossibleChanged(bool isTrialPossible);
    void showRedeemChanged(bool showRedeem);
    void showSettingsChanged(bool showSettings);
    void showPricingChanged(bool showPricing);
    void showAlertChanged(bool showAlert);
    void redeemAlertMessageChanged(const QString &redeemAlertMessage);
    void codeChanged(const QString &code);
    void subscriptionChanged(const QString &subscription);
    void connectedChanged(qint64 connected);
    void regionsChanged(const QList<morvane::VPNRegion> &regions);
    void currentRegionChanged(std::optional<qint64> currentRegion);
    // Once for every write of any field, after the field's own signal.
    void changed();

private:
    void applyRegionsReply(const std::optional<Error> &error, const std::optional<JSON> &json,
                           const std::optional<QByteArray> &data);
    // A region list reply as read away from the main thread: the decoded list with its steps to
    // display order, or why it did not decode.
    struct DecodedRegions {
        std::optional<RegionOrdering::DisplaySteps> steps;
        QList<VPNRegion> decoded;
        QHash<QString, QHostAddress> serverAddresses;
        QString decodingError;
    };
    static DecodedRegions decodeRegions(const JSON &reply);
    void publishRegions(const DecodedRegions &reply);
    void storeDefaultRegion(const JSON &reply);
    void applyVoucherReply(const std::optional<JSON> &json, std::optional<qint64> status);

    bool m_isTrialPossible = false;
    bool m_showRedeem = false;
    bool m_showSettings = false;
    bool m_showPricing = false;
    bool m_showAlert = false;
    QString m_redeemAlertMessage;
    QString m_code;
    QString m_subscription;
    qint64 m_connected = 0;
    QList<VPNRegion> m_regions;
    std::optional<qint64> m_currentRegion;
};

} // namespace morvane

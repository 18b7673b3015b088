#include "screens/main/connectionpanel.h"

#include "connection/morvanecontroller.h"
#include "connection/vpnhelper.h"
#include "platform/output/diagnostics.h"
#include "platform/vpn/vpnstatus.h"
#include "screens/main/connectbutton.h"
#include "screens/main/sheetpresenter.h"
#include "screens/regions/vpnregionsview.h"
#include "service/preferences.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace morvane {

namespace {

constexpr int statusTextPixelSize = 20;
constexpr int regionListStretch = 8;

enum class PressAction { doConnect, stopTunnel, nothing, doConnectAndPrintStatus };

// What the panel shows and does for one connection status.
struct StatusRow {
    QString image;
    bool busy;
    PressAction action;
    QString text;
};

StatusRow statusRow(qint64 status)
{
    const QString notConnected = QStringLiteral("notConnectedButton");
    const QString connecting = QStringLiteral("connectingButton");
    switch (status) {
    case VPNStatus::Invalid:
        return {notConnected, false, PressAction::doConnect, ConnectionPanel::tr("VPN Not Connected")};
    case VPNStatus::Disconnected:
        return {notConnected, false, PressAction::doConnect, ConnectionPanel::tr("Not Connected")};
    case VPNStatus::Connecting:
        return {connecting, true, PressAction::stopTunnel, ConnectionPanel::tr("Connecting...")};
    case VPNStatus::Connected:
        // The country is read each time the panel is drawn; the optimal entry's name spans two lines.
        return {QStringLiteral("connectedButton"), false, PressAction::doConnect,
                ConnectionPanel::tr("Connected to ") + Preferences::countryConnected()};
    case VPNStatus::Reasserting:
        return {connecting, true, PressAction::stopTunnel, ConnectionPanel::tr("Reconnecting...")};
    case VPNStatus::Disconnecting:
        return {connecting, true, PressAction::nothing, ConnectionPanel::tr("Disconnecting...")};
    default:
        return {connecting, true, PressAction::doConnectAndPrintStatus, ConnectionPanel::tr("Error. Reconnecting...")};
    }
}

QDialog *makeVoucherResultAlert(MorvaneController *ctrl, QWidget *parent)
{
    auto *alert = new QMessageBox(parent);
    alert->setObjectName(QStringLiteral("voucherResultAlert"));
    // The result is the alert's title: shown as its main text, and in the title bar.
    alert->setWindowTitle(ctrl->redeemAlertMessage());
    alert->setTextFormat(Qt::PlainText);
    alert->setText(ctrl->redeemAlertMessage());
    QPushButton *ok = alert->addButton(ConnectionPanel::tr("OK"), QMessageBox::AcceptRole);
    ok->setObjectName(QStringLiteral("alertOkButton"));
    alert->setDefaultButton(ok);
    return alert;
}

} // namespace

ConnectionPanel::ConnectionPanel(MorvaneController *ctrl, QWidget *parent)
    : QWidget(parent), m_ctrl(ctrl), m_connectButton(new ConnectButton), m_statusText(new QLabel)
{
    setObjectName(QStringLiteral("connectionPanel"));
    m_connectButton->setObjectName(QStringLiteral("connectButton"));
    connect(m_connectButton, &ConnectButton::clicked, this, &ConnectionPanel::connectButtonPressed);

    m_statusText->setObjectName(QStringLiteral("statusText"));
    QFont font = m_statusText->font();
    font.setPixelSize(statusTextPixelSize);
    font.setBold(true);
    m_statusText->setFont(font);
    m_statusText->setAlignment(Qt::AlignCenter);
    // It names the country the service gave.
    m_statusText->setTextFormat(Qt::PlainText);
    // A long country name wraps instead of widening the column.
    m_statusText->setWordWrap(true);

    auto *layout = new QVBoxLayout(this);
    layout->addStretch(1);
    layout->addWidget(m_connectButton, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    layout->addWidget(m_statusText);
    layout->addStretch(1);
    // The list takes what the button and the status leave; the gaps around them stay small.
    layout->addWidget(new VPNRegionsView(ctrl), regionListStretch);

    new SheetPresenter(this, ctrl, PresentationFlag::showAlert,
                       [ctrl](QWidget *parent) { return makeVoucherResultAlert(ctrl, parent); });
    connect(ctrl, &MorvaneController::changed, this, &ConnectionPanel::refresh);
    refresh();
}

void ConnectionPanel::refresh()
{
    const StatusRow row = statusRow(m_ctrl->connected());
    m_connectButton->setImage(row.image);
    m_connectButton->setBusy(row.busy);
    m_statusText->setText(row.text);
}

void ConnectionPanel::connectButtonPressed()
{
    switch (statusRow(m_ctrl->connected()).action) {
    case PressAction::doConnect:
        m_ctrl->doConnect();
        break;
    case PressAction::stopTunnel:
        VPNHelper::shared().stopTunnel();
        break;
    case PressAction::nothing:
        break;
    case PressAction::doConnectAndPrintStatus:
        m_ctrl->doConnect();
        printLine(QString::number(m_ctrl->connected()));
        break;
    }
}

} // namespace morvane

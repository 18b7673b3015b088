#include "connection/morvanecontroller.h"
#include "platform/output/diagnostics.h"
#include "platform/vpn/vpnstatus.h"
#include "screens/main/connectbutton.h"
#include "screens/main/connectionpanel.h"
#include "service/preferences.h"

#include "clientloopbackservice.h"
#include "vpnenvironment.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace morvane;
using morvane::test::simulatedVPN;

namespace {

class ConnectionPanelTest : public testing::Test {
protected:
    ConnectionPanelTest()
    {
        service.setReply("/api/users/me/regions", test::ScriptedReply::json("[]"));
        setDiagnosticsSink([this](const QString &line) { printed.append(line); });
        simulatedVPN().setManualStatus(true);
        panel.show();
    }
    ~ConnectionPanelTest() override { setDiagnosticsSink({}); }

    ConnectButton *button() const { return panel.findChild<ConnectButton *>(QStringLiteral("connectButton")); }
    QString statusText() const { return panel.findChild<QLabel *>(QStringLiteral("statusText"))->text(); }
    QMessageBox *alert() const { return panel.window()->findChild<QMessageBox *>(QStringLiteral("voucherResultAlert")); }

    // The region list in the panel asks for the regions and the plan when it comes on screen.
    test::ClientLoopbackService service;
    MorvaneController ctrl;
    ConnectionPanel panel{&ctrl};
    QStringList printed;
};

enum class PressEffect { connects, stopsTunnel, nothing, printsStatus };

struct StatusCase {
    const char *name;
    qint64 status;
    const char *image;
    bool busy;
    const char *text;
    PressEffect press;
};

void PrintTo(const StatusCase &status, std::ostream *out)
{
    *out << status.name;
}

class StatusRows : public ConnectionPanelTest, public testing::WithParamInterface<StatusCase> {};

// A press that would connect is seen through the expired plan, which turns it into opening the
// pricing sheet without going to the service.
TEST_P(StatusRows, ShowTheStatusAndActOnAPress)
{
    const StatusCase &row = GetParam();
    ctrl.setSubscription(MorvaneController::expiredPlanCaption);
    ctrl.setConnected(row.status);
    EXPECT_EQ(button()->image(), QString::fromLatin1(row.image));
    EXPECT_EQ(button()->isBusy(), row.busy);
    EXPECT_EQ(statusText(), QString::fromLatin1(row.text));

    QTest::mouseClick(button(), Qt::LeftButton);
    if (row.press == PressEffect::stopsTunnel) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return simulatedVPN().stopRequestCount() == 1; }, 5000));
    }
    test::runEventLoopTurns(5);
    EXPECT_EQ(ctrl.showPricing(), row.press == PressEffect::connects);
    EXPECT_EQ(simulatedVPN().stopRequestCount(), row.press == PressEffect::stopsTunnel ? 1 : 0);
    EXPECT_EQ(printed.count(QString::number(row.status)), row.press == PressEffect::printsStatus ? 1 : 0);
    EXPECT_EQ(ctrl.connected(), row.status) << "a press asks the system; only its notifications change the status";
}

INSTANTIATE_TEST_SUITE_P(
    ConnectionPanel, StatusRows,
    testing::Values(
        StatusCase{"Invalid", VPNStatus::Invalid, "notConnectedButton", false, "VPN Not Connected", PressEffect::connects},
        StatusCase{"Disconnected", VPNStatus::Disconnected, "notConnectedButton", false, "Not Connected", PressEffect::connects},
        StatusCase{"Connecting", VPNStatus::Connecting, "connectingButton", true, "Connecting...", PressEffect::stopsTunnel},
        StatusCase{"Connected", VPNStatus::Connected, "connectedButton", false, "Connected to VPN", PressEffect::stopsTunnel},
        StatusCase{"Reasserting", VPNStatus::Reasserting, "connectingButton", true, "Reconnecting...", PressEffect::stopsTunnel},
        StatusCase{"Disconnecting", VPNStatus::Disconnecting, "connectingButton", true, "Disconnecting...", PressEffect::nothing},
        StatusCase{"Unknown", 7, "connectingButton", true, "Error. Reconnecting...", PressEffect::printsStatus},
        StatusCase{"Negative", -1, "connectingButton", true, "Error. Reconnecting...", PressEffect::printsStatus}),
    [](const testing::TestParamInfo<StatusCase> &info) { return std::string(info.param.name); });

TEST_F(ConnectionPanelTest, TheConnectedCaptionNamesTheStoredCountryOnTwoLinesForTheOptimalEntry)
{
    Preferences::setCountryConnected(QStringLiteral("Optimal region\nGermany"));
    ctrl.setConnected(VPNStatus::Connected);
    EXPECT_EQ(statusText(), QStringLiteral("Connected to Optimal region\nGermany"));
    const QLabel *label = panel.findChild<QLabel *>(QStringLiteral("statusText"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return label->height() >= 2 * label->fontMetrics().lineSpacing(); }, 5000))
        << "both lines are shown";
}

TEST_F(ConnectionPanelTest, FollowsTheSystemFromTheFirstLoadWithoutAProfile)
{
    EXPECT_EQ(statusText(), QStringLiteral("VPN Not Connected"));
    ctrl.initialize();
    EXPECT_TRUE(QTest::qWaitFor([&] { return statusText() == QStringLiteral("Not Connected"); }, 5000));
    EXPECT_EQ(statusText(), QStringLiteral("Not Connected"));
    EXPECT_EQ(button()->image(), QStringLiteral("notConnectedButton"));

    simulatedVPN().setStatus(VPNStatus::Connecting);
    EXPECT_TRUE(QTest::qWaitFor([&] { return statusText() == QStringLiteral("Connecting..."); }, 5000));
    EXPECT_EQ(statusText(), QStringLiteral("Connecting..."));
    simulatedVPN().setStatus(VPNStatus::Connected);
    EXPECT_TRUE(QTest::qWaitFor([&] { return statusText() == QStringLiteral("Connected to VPN"); }, 5000));
    EXPECT_EQ(statusText(), QStringLiteral("Connected to VPN"));
    EXPECT_FALSE(button()->isBusy());
}

TEST_F(ConnectionPanelTest, TheVoucherResultAlertShowsTheMessageAsTitleWithOneOkButton)
{
    const QString message = QStringLiteral("This code has already been used.");
    ctrl.setRedeemAlertMessage(message);
    ctrl.toggleShowAlert();
    ASSERT_TRUE(alert());
    EXPECT_TRUE(QTest::qWaitFor([&] { return alert()->isVisible(); }, 5000));
    EXPECT_EQ(alert()->text(), message);
    EXPECT_EQ(alert()->windowTitle(), message);
    EXPECT_TRUE(alert()->informativeText().isEmpty());
    EXPECT_EQ(alert()->windowModality(), Qt::WindowModal);
    ASSERT_EQ(alert()->buttons().size(), 1);
    EXPECT_EQ(alert()->buttons().constFirst()->text(), QStringLiteral("OK"));

    QTest::mouseClick(alert()->buttons().constFirst(), Qt::LeftButton);
    EXPECT_FALSE(ctrl.showAlert());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !alert(); }, 5000));

    // A second redemption shows its own result; Esc closes it the same way.
    ctrl.setRedeemAlertMessage(QStringLiteral("The code has been applied successfully."));
    ctrl.toggleShowAlert();
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->text(), QStringLiteral("The code has been applied successfully."));
    EXPECT_TRUE(QTest::qWaitFor([&] { return alert()->isVisible(); }, 5000));
    QTest::keyClick(alert(), Qt::Key_Escape);
    EXPECT_FALSE(ctrl.showAlert());
}

} // namespace

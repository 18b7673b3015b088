#include "vpnenvironment.h"

#include "connection/vpnhelper.h"
#include "platform/output/diagnostics.h"
#include "platform/vpn/systemvpnservice.h"
#include "platform/vpn/vpnerror.h"
#include "platform/vpn/vpnmanager.h"
#include "platform/vpn/vpnstatus.h"

#include <QDBusConnection>
#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

using namespace morvane;
using namespace morvane::test;

namespace {

// Without a system VPN service the program says so once, and every connect fails with that
// reason instead of pretending.
TEST(SystemVPNService, WithoutASystemBusTheReasonIsPrintedOnceAndEveryConnectFailsWithIt)
{
    QStringList printed;
    setDiagnosticsSink([&](const QString &line) { printed << line; });
    const QDBusConnection noBus = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                                                QStringLiteral("morvane-test-no-bus"));
    VPNManager::shared().installBackend(SystemVPNService::backend(QString(), noBus));
    const QString reason = QStringLiteral("No system VPN service was found: the system bus cannot be reached.");
    EXPECT_EQ(printed, QStringList{reason});

    VPNHelper::shared().setupVPN();
    ASSERT_TRUE(QTest::qWaitFor([&] { return printed.size() == 2; }, 5000));
    EXPECT_EQ(printed.last(), QStringLiteral("Error loading VPN preferences: ") + reason);

    VPNConnection &connection = VPNManager::shared().connection();
    EXPECT_EQ(connection.startVPNTunnel(), vpnError(VPNErrorCode::ServiceUnavailable, reason));
    EXPECT_EQ(connection.status(), VPNStatus::Invalid);
    setDiagnosticsSink({});
    QDBusConnection::disconnectFromBus(QStringLiteral("morvane-test-no-bus"));
}

} // namespace

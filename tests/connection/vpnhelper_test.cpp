#include "vpnenvironment.h"

#include "connection/vpnhelper.h"
#include "platform/output/diagnostics.h"
#include "platform/vpn/vpnerror.h"
#include "platform/vpn/vpnprotocolipsec.h"
#include "platform/vpn/vpnstatus.h"

#include <QFile>
#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

using namespace morvane;
using namespace morvane::test;

namespace {

class VPNHelperTest : public testing::Test {
protected:
    void SetUp() override
    {
        setDiagnosticsSink([this](const QString &line) { printed << line; });
    }

    VPNManager &manager() { return VPNHelper::shared().manager(); }

    // Saves a profile with the kill switch on and brings its tunnel up, then starts over as
    // the next run of the program would: the manager loads the saved profile.
    void connectWithKillSwitch(std::shared_ptr<VPNProtocolConfiguration> protocol)
    {
        protocol->includeAllNetworks = true;
        manager().setProtocolConfiguration(protocol);
        manager().setOnDemandRules({OnDemandRuleConnect{}});
        manager().setOnDemandEnabled(true);
        manager().setLocalizedDescription(QStringLiteral("Morvane"));
        manager().setEnabled(true);
        ASSERT_EQ(awaitCompletion([this](auto done) { manager().saveToPreferences(done); }), std::nullopt);
        ASSERT_EQ(manager().connection().startVPNTunnel(), std::nullopt);
        ASSERT_TRUE(waitForStatus(VPNStatus::Connected));
        restartSimulatedVPN();
        simulatedVPN().setStatus(VPNStatus::Connected);
        ASSERT_EQ(awaitCompletion([this](auto done) { manager().loadFromPreferences(done); }), std::nullopt);
    }

    bool waitForStatus(qint64 status)
    {
        return QTest::qWaitFor([status] { return simulatedVPN().status() == status; }, 5000);
    }

    QStringList printed;
};

TEST_F(VPNHelperTest, CurrentStatusIsTheConnectionStatusAsReportedWithoutLoading)
{
    EXPECT_EQ(VPNHelper::shared().currentStatus(), VPNStatus::Invalid);
    for (const qint64 status : {VPNStatus::Connected, VPNStatus::Disconnecting, qint64(6), qint64(-1)}) {
        simulatedVPN().setStatus(status);
        EXPECT_EQ(VPNHelper::shared().currentStatus(), status);
    }
}

TEST_F(VPNHelperTest, StopTunnelWithNoProfileEverLoadedStillTurnsOnDemandOffTriesToSaveAndStops)
{
    simulatedVPN().setStatus(VPNStatus::Connected);
    manager().setOnDemandEnabled(true);

    VPNHelper::shared().stopTunnel();
    EXPECT_FALSE(manager().isOnDemandEnabled());
    EXPECT_EQ(simulatedVPN().stopRequestCount(), 0) << "the tunnel stops once the save has answered";

    ASSERT_TRUE(waitForStatus(VPNStatus::Disconnected));
    EXPECT_EQ(simulatedVPN().stopRequestCount(), 1);
    EXPECT_EQ(printed, QStringList{QStringLiteral("Failed to save VPN Preferences: The VPN configuration is invalid.")});
    EXPECT_FALSE(readSavedProfile().has_value()) << "an empty profile is never saved";
}

TEST_F(VPNHelperTest, StopTunnelTurnsTheKillSwitchOffInTheSavedProfileAndLeavesTheRest)
{
    const struct {
        const char *name;
        std::function<std::shared_ptr<VPNProtocolConfiguration>()> makeProtocol;
        bool includeAllNetworksAfterwards;
    } cases[] = {
        {"IKEv2", [] { return sampleIKEv2Protocol(); }, false},
        {"not IKEv2", [] { return std::make_shared<VPNProtocolIPSec>(); }, true},
    };
    for (const auto &[name, makeProtocol, includeAllNetworksAfterwards] : cases) {
        SCOPED_TRACE(name);
        connectWithKillSwitch(makeProtocol());
        const std::optional<VPNProfile> before = readSavedProfile();
        ASSERT_TRUE(before.has_value());

        VPNHelper::shared().stopTunnel();
        ASSERT_TRUE(waitForStatus(VPNStatus::Disconnected));
        EXPECT_TRUE(printed.isEmpty()) << printed.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(manager().protocolConfiguration()->includeAllNetworks, includeAllNetworksAfterwards);
        EXPECT_FALSE(manager().isOnDemandEnabled());

        const std::optional<VPNProfile> after = readSavedProfile();
        ASSERT_TRUE(after.has_value());
        EXPECT_FALSE(after->onDemandEnabled);
        EXPECT_EQ(after->protocolConfiguration->includeAllNetworks, includeAllNetworksAfterwards);
        after->protocolConfiguration->includeAllNetworks = before->protocolConfiguration->includeAllNetworks;
        if (const auto ikev2 = std::dynamic_pointer_cast<VPNProtocolIKEv2>(after->protocolConfiguration))
            EXPECT_TRUE(*ikev2 == *std::dynamic_pointer_cast<VPNProtocolIKEv2>(before->protocolConfiguration));
        else
            EXPECT_TRUE(*std::dynamic_pointer_cast<VPNProtocolIPSec>(after->protocolConfiguration)
                        == *std::dynamic_pointer_cast<VPNProtocolIPSec>(before->protocolConfiguration));
        EXPECT_EQ(after->onDemandRules, before->onDemandRules);
        EXPECT_EQ(after->localizedDescription, before->localizedDescription);
        EXPECT_EQ(after->enabled, before->enabled);
    }
}

TEST_F(VPNHelperTest, StopTunnelStopsTheTunnelEvenWhenTheSaveFails)
{
    connectWithKillSwitch(sampleIKEv2Protocol());
    simulatedVPN().injectError(SimulatedVPNBackend::Operation::Save, Error{VPNErrorDomain, 5, QString()});

    VPNHelper::shared().stopTunnel();
    ASSERT_TRUE(waitForStatus(VPNStatus::Disconnected));
    EXPECT_EQ(printed, QStringList{QStringLiteral(
                           "Failed to save VPN Preferences: The operation couldn\u2019t be completed. (NEVPNErrorDomain error 5.)")});
    EXPECT_TRUE(readSavedProfile()->onDemandEnabled) << "the saved profile is as it was";
}

TEST_F(VPNHelperTest, RemoveVPNProfileHandsTheCallerTheLoadErrorOrElseTheRemovalResult)
{
    const Error loadFailure{VPNErrorDomain, 5, QStringLiteral("The configuration could not be read.")};
    const Error removeFailure{VPNErrorDomain, 5, QStringLiteral("The configuration could not be removed.")};
    const struct {
        const char *name;
        bool saved;
        std::optional<SimulatedVPNBackend::Operation> failing;
        std::optional<Error> failure;
        std::optional<Error> expected;
        bool savedAfterwards;
    } cases[] = {
        {"nothing saved", false, std::nullopt, std::nullopt, vpnError(VPNErrorCode::ConfigurationNotFound), false},
        {"saved", true, std::nullopt, std::nullopt, std::nullopt, false},
        {"load fails", true, SimulatedVPNBackend::Operation::Load, loadFailure, loadFailure, true},
        {"removal fails", true, SimulatedVPNBackend::Operation::Remove, removeFailure, removeFailure, true},
    };
    for (const auto &[name, saved, failing, failure, expected, savedAfterwards] : cases) {
        SCOPED_TRACE(name);
        QFile::remove(simulatedVPN().profilePath());
        restartSimulatedVPN();
        if (saved)
            connectWithKillSwitch(sampleIKEv2Protocol());
        restartSimulatedVPN();
        if (failing)
            simulatedVPN().injectError(*failing, failure);

        int calls = 0;
        const std::optional<Error> result = awaitCompletion([&calls](auto done) {
            VPNHelper::shared().removeVPNProfile([&calls, done](std::optional<Error> error) {
                ++calls;
                done(error);
            });
        });
        runEventLoopTurns(2);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(result, expected);
        EXPECT_EQ(readSavedProfile().has_value(), savedAfterwards);
        EXPECT_TRUE(printed.isEmpty());
    }
}

} // namespace

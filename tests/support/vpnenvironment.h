#pragma once

#include "platform/error/error.h"
#include "platform/vpn/simulatedvpnbackend.h"
#include "platform/vpn/vpnprotocolikev2.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace morvane::test {

// The simulated VPN service that the shared VPN manager uses in the current test. Every test
// starts with a new one: no profile saved, status invalid, no injected errors, automatic
// status steps, and nothing loaded into the manager.
SimulatedVPNBackend &simulatedVPN();

// Replaces the service with a new one over the same profile file, as the next run of the
// program would find it; the manager's profile in memory starts empty again.
void restartSimulatedVPN();

// Starts an operation that takes a completion, checks that the completion does not run inside
// the call, waits for it and returns the error it was given.
std::optional<Error> awaitCompletion(const std::function<void(std::function<void(std::optional<Error>)>)> &operation);

// Reads the saved profile the way another process would: through a service of its own.
std::optional<VPNProfile> readSavedProfile();

// Lets `turns` turns of the event loop run; work queued before this call runs within the first.
void runEventLoopTurns(int turns);

// An IKEv2 protocol in which every field differs from a new object's.
std::shared_ptr<VPNProtocolIKEv2> sampleIKEv2Protocol();

// Records the connection's status at each status-change announcement.
class StatusRecorder : public QObject {
public:
    StatusRecorder();
    std::vector<qint64> statuses;
};

} // namespace morvane::test

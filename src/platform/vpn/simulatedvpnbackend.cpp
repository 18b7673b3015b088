#include "platform/vpn/simulatedvpnbackend.h"

#include "platform/dispatch/mainqueue.h"
#include "platform/vpn/vpnerror.h"
#include "platform/vpn/vpnprofilejson.h"
#include "platform/vpn/vpnstatus.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>

#include <sys/stat.h>

namespace morvane {

QString SimulatedVPNBackend::defaultProfilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/vpn-profile.json");
}

SimulatedVPNBackend::SimulatedVPNBackend(QString profilePath)
    : m_profilePath(std::move(profilePath))
    , m_status(readSavedProfile() ? VPNStatus::Disconnected : VPNStatus::Invalid)
{
}

QString SimulatedVPNBackend::profilePath() const
{
    return m_profilePath;
}

void SimulatedVPNBackend::loadProfile(LoadCompletion completion)
{
    later([this, completion = std::move(completion)] {
        if (const auto error = injectedError(Operation::Load))
            return completion(std::nullopt, error);
        completion(readSavedProfile(), std::nullopt);
    });
}

void SimulatedVPNBackend::saveProfile(const VPNProfile &profile, Completion completion)
{
    const bool valid = profile.protocolConfiguration != nullptr;
    const QByteArray encoded = VPNProfileJson::encode(profile);
    later([this, valid, encoded, completion = std::move(completion)] {
        if (const auto error = injectedError(Operation::Save))
            return completion(error);
        if (!valid)
            return completion(vpnError(VPNErrorCode::ConfigurationInvalid));
        if (!writeSavedProfile(encoded))
            return completion(vpnError(VPNErrorCode::ConfigurationWriteFailed));
        if (m_status == VPNStatus::Invalid)
            changeStatus(VPNStatus::Disconnected);
        completion(std::nullopt);
    });
}

void SimulatedVPNBackend::removeProfile(Completion completion)
{
    later([this, completion = std::move(completion)] {
        if (const auto error = injectedError(Operation::Remove))
            return completion(error);
        if (!QFile::exists(m_profilePath))
            return completion(vpnError(VPNErrorCode::ConfigurationNotFound));
        if (!QFile::remove(m_profilePath))
            return completion(vpnError(VPNErrorCode::ConfigurationWriteFailed));
        // The tunnel of a removed profile goes down with it.
        ++m_statusRun;
        changeStatus(VPNStatus::Invalid);
        completion(std::nullopt);
    });
}

std::optional<Error> SimulatedVPNBackend::startTunnel()
{
    ++m_startRequests;
    if (const auto error = injectedError(Operation::Start))
        return error;
    const std::optional<VPNProfile> saved = readSavedProfile();
    if (!saved)
        return vpnError(VPNErrorCode::ConfigurationNotFound);
    if (!saved->enabled)
        return vpnError(VPNErrorCode::ConfigurationDisabled);
    if (m_manualStatus || VPNStatus::isUnderway(m_status))
        return std::nullopt;
    m_lastDisconnectError.reset();
    if (m_startFailure)
        scheduleSteps(++m_statusRun, {VPNStatus::Connecting, VPNStatus::Disconnected},
                      tunnelFailureError(*m_startFailure));
    else
        stepStatus({VPNStatus::Connecting, VPNStatus::Connected});
    return std::nullopt;
}

void SimulatedVPNBackend::stopTunnel()
{
    ++m_stopRequests;
    m_lastDisconnectError.reset();
    const bool alreadyDown = m_status == VPNStatus::Invalid || m_status == VPNStatus::Disconnected
        || m_status == VPNStatus::Disconnecting;
    if (!m_manualStatus && !alreadyDown)
        stepStatus({VPNStatus::Disconnecting, VPNStatus::Disconnected});
}

qint64 SimulatedVPNBackend::status() const
{
    return m_status;
}

std::optional<Error> SimulatedVPNBackend::lastDisconnectError() const
{
    return m_lastDisconnectError;
}

void SimulatedVPNBackend::failTunnelStarts(std::optional<TunnelFailure> failure)
{
    m_startFailure = failure;
}

void SimulatedVPNBackend::dropTunnel()
{
    if (m_status != VPNStatus::Connected && m_status != VPNStatus::Reasserting)
        return;
    scheduleSteps(++m_statusRun, {VPNStatus::Disconnected}, tunnelFailureError(TunnelFailure::PeerStoppedAnswering));
}

void SimulatedVPNBackend::injectError(Operation operation, std::optional<Error> error)
{
    if (error)
        m_injectedErrors[operation] = *error;
    else
        m_injectedErrors.erase(operation);
}

void SimulatedVPNBackend::setManualStatus(bool manual)
{
    m_manualStatus = manual;
}

void SimulatedVPNBackend::setStatus(qint64 status)
{
    ++m_statusRun;
    changeStatus(status);
}

int SimulatedVPNBackend::startRequestCount() const
{
    return m_startRequests;
}

int SimulatedVPNBackend::stopRequestCount() const
{
    return m_stopRequests;
}

void SimulatedVPNBackend::later(std::function<void()> work)
{
    mainQueueAsync([self = QPointer(this), work = std::move(work)] {
        if (self)
            work();
    });
}

void SimulatedVPNBackend::stepStatus(std::vector<qint64> steps)
{
    scheduleSteps(++m_statusRun, std::move(steps));
}

// One step a turn; a newer start, stop or manual status ends the run. A failing run records its
// error just before its last step, so whoever sees that status can read why.
void SimulatedVPNBackend::scheduleSteps(quint64 run, std::vector<qint64> steps, std::optional<Error> failure)
{
    if (steps.empty())
        return;
    later([this, run, steps = std::move(steps), failure = std::move(failure)]() mutable {
        if (run != m_statusRun)
            return;
        if (steps.size() == 1 && failure)
            m_lastDisconnectError = failure;
        changeStatus(steps.front());
        steps.erase(steps.begin());
        scheduleSteps(run, std::move(steps), std::move(failure));
    });
}

void SimulatedVPNBackend::changeStatus(qint64 status)
{
    if (status == m_status)
        return;
    m_status = status;
    emit statusChanged();
}

std::optional<Error> SimulatedVPNBackend::injectedError(Operation operation) const
{
    const auto found = m_injectedErrors.find(operation);
    if (found == m_injectedErrors.end())
        return std::nullopt;
    return found->second;
}

// A profile that cannot be read counts as none saved, so the next save replaces it instead of
// every load failing for good.
std::optional<VPNProfile> SimulatedVPNBackend::readSavedProfile() const
{
    QFile file(m_profilePath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return VPNProfileJson::decode(file.readAll());
}

// Written beside the old file and renamed over it, so a crash never leaves half a profile. The
// profile names the account and the server: only its owner may read it, from the first byte on.
bool SimulatedVPNBackend::writeSavedProfile(const QByteArray &encoded) const
{
    if (!QDir().mkpath(QFileInfo(m_profilePath).absolutePath()))
        return false;
    QSaveFile file(m_profilePath);
    if (!file.open(QIODevice::WriteOnly) || ::fchmod(file.handle(), S_IRUSR | S_IWUSR) != 0)
        return false;
    file.write(encoded);
    return file.commit();
}

} // namespace morvane

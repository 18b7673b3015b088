#include "platform/updater/updater.h"

#include "platform/output/diagnostics.h"
#include "platform/updater/updatecheck.h"
#include "platform/updater/updatererror.h"

namespace morvane {

namespace {

// A background check troubles the user only with what needs them: a found update, or a file
// that was refused.
bool concernsTheUser(const UpdateCheckResult &result)
{
    if (result.outcome == UpdateCheckResult::Outcome::updateFound)
        return true;
    if (result.outcome != UpdateCheckResult::Outcome::failed || result.error->domain != UpdaterErrorDomain)
        return false;
    const auto code = static_cast<UpdaterErrorCode>(result.error->code);
    return code == UpdaterErrorCode::downloadWrongLength || code == UpdaterErrorCode::signatureInvalid
        || code == UpdaterErrorCode::noSigningKey;
}

} // namespace

Updater::Updater(UpdaterConfiguration configuration, QObject *parent)
    : QObject(parent),
      m_configuration(std::move(configuration)),
      m_userDriver(m_configuration.currentVersion),
      m_scheduler(m_configuration.checkInterval)
{
    connect(&m_userDriver, &UpdaterUserDriver::downloadRequested, this, &Updater::downloadUpdate);
    connect(&m_scheduler, &UpdateCheckScheduler::due, this, [this] {
        if (!m_check)
            beginCheck(false);
    });
}

Updater::~Updater()
{
    // The check holds requests of this updater's network manager.
    delete m_check;
}

void Updater::start()
{
    if (m_started)
        return;
    m_started = true;
    m_scheduler.setEnabled(automaticallyChecksForUpdates());
    emit canCheckForUpdatesChanged(canCheckForUpdates());
}

bool Updater::canCheckForUpdates() const
{
    return m_started && !m_check;
}

void Updater::checkForUpdates()
{
    if (!canCheckForUpdates())
        return;
    m_scheduler.recordCheck();
    beginCheck(true);
}

bool Updater::automaticallyChecksForUpdates() const
{
    return m_automaticallyChecks.get();
}

void Updater::setAutomaticallyChecksForUpdates(bool enabled)
{
    m_automaticallyChecks.set(enabled);
    if (m_started)
        m_scheduler.setEnabled(enabled);
    emit automaticallyChecksForUpdatesChanged(enabled);
}

bool Updater::automaticallyDownloadsUpdates() const
{
    return m_automaticallyDownloads.get();
}

void Updater::setAutomaticallyDownloadsUpdates(bool enabled)
{
    m_automaticallyDownloads.set(enabled);
    emit automaticallyDownloadsUpdatesChanged(enabled);
}

void Updater::beginCheck(bool userInitiated)
{
    beginSession(userInitiated, automaticallyDownloadsUpdates())->start();
}

void Updater::downloadUpdate(const AppcastItem &update)
{
    if (!canCheckForUpdates())
        return;
    beginSession(true, true)->download(update);
}

UpdateCheck *Updater::beginSession(bool userInitiated, bool downloadsFoundUpdate)
{
    auto *check = new UpdateCheck(m_network, m_configuration, downloadsFoundUpdate, this);
    connect(check, &UpdateCheck::finished, this,
            [this, userInitiated](const UpdateCheckResult &result) { checkFinished(result, userInitiated); });
    if (userInitiated) {
        connect(check, &UpdateCheck::downloadStarted, &m_userDriver, &UpdaterUserDriver::showDownloading);
        m_userDriver.showChecking([this] { cancelCheck(); });
    }
    setCheckRunning(check);
    return check;
}

void Updater::checkFinished(const UpdateCheckResult &result, bool userInitiated)
{
    endCheck();
    if (result.error)
        printLine(QStringLiteral("Update check failed: ") + result.error->localizedDescription());
    if (userInitiated || concernsTheUser(result))
        m_userDriver.showResult(result);
}

void Updater::cancelCheck()
{
    endCheck();
}

void Updater::endCheck()
{
    // The check may be the sender of the signal being handled, so it goes at the next turn;
    // until then it reports nothing, and its requests end when it is deleted.
    if (UpdateCheck *check = m_check) {
        check->disconnect();
        check->deleteLater();
    }
    setCheckRunning(nullptr);
}

void Updater::setCheckRunning(UpdateCheck *check)
{
    const bool could = canCheckForUpdates();
    m_check = check;
    if (could != canCheckForUpdates())
        emit canCheckForUpdatesChanged(canCheckForUpdates());
}

} // namespace morvane

#include "platform/updater/updatecheckscheduler.h"

#include <QDateTime>

#include <algorithm>

namespace morvane {

namespace {
// The timer is only a reminder to look at the clock again: a monotonic timer stops while the
// machine sleeps, so it never waits longer than this before comparing with wall-clock time.
constexpr std::chrono::milliseconds longestWait = std::chrono::hours(1);
} // namespace

UpdateCheckScheduler::UpdateCheckScheduler(std::chrono::milliseconds interval, QObject *parent)
    : QObject(parent), m_interval(interval)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &UpdateCheckScheduler::timerFired);
}

void UpdateCheckScheduler::setEnabled(bool enabled)
{
    m_enabled = enabled;
    arm();
}

void UpdateCheckScheduler::recordCheck()
{
    m_lastCheck.set(QDateTime::currentMSecsSinceEpoch());
    arm();
}

qint64 UpdateCheckScheduler::lastCheck()
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 stored = m_lastCheck.get();
    // Never checked, or a clock that was set back: the interval starts now.
    if (stored <= 0 || stored > now) {
        m_lastCheck.set(now);
        return now;
    }
    return stored;
}

void UpdateCheckScheduler::arm()
{
    if (!m_enabled) {
        m_timer.stop();
        return;
    }
    const qint64 remaining = lastCheck() + qint64(m_interval.count()) - QDateTime::currentMSecsSinceEpoch();
    m_timer.start(std::clamp(std::chrono::milliseconds(remaining), std::chrono::milliseconds(0), std::min(m_interval, longestWait)));
}

void UpdateCheckScheduler::timerFired()
{
    if (QDateTime::currentMSecsSinceEpoch() < lastCheck() + qint64(m_interval.count())) {
        arm();
        return;
    }
    recordCheck();
    emit due();
}

} // namespace morvane

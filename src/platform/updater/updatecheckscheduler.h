#pragma once

#include "platform/settings/setting.h"

#include <QObject>
#include <QTimer>

#include <chrono>

namespace morvane {

// Says when the next background check is due: one interval after the last check of any kind,
// counted in wall-clock time kept in the user defaults, so that restarts and sleep do not
// postpone it. The first start counts as a check, so a new installation waits one interval.
class UpdateCheckScheduler : public QObject {
    Q_OBJECT
public:
    explicit UpdateCheckScheduler(std::chrono::milliseconds interval, QObject *parent = nullptr);

    void setEnabled(bool enabled);
    // Notes a check that starts now and counts the next interval from it.
    void recordCheck();

signals:
    void due();

private:
    void arm();
    void timerFired();
    qint64 lastCheck();

    std::chrono::milliseconds m_interval;
    bool m_enabled = false;
    QTimer m_timer;
    const Setting<qint64> m_lastCheck{QStringLiteral("LastUpdateCheckTime"), 0};
};

} // namespace morvane

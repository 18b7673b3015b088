#pragma once

#include "platform/updater/updatecheckresult.h"
#include "platform/updater/updatecheckscheduler.h"
#include "platform/updater/updaterconfiguration.h"
#include "platform/updater/updateruserdriver.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>

namespace morvane {

class UpdateCheck;

// Looks for newer versions of the application in the update feed: when the user asks, and
// once a day in the background while automatic checks are on. A found update is downloaded
// and verified at once while automatic downloads are on, else when the user asks for it; only
// a verified file is offered. The two automatic settings are kept in the user defaults.
class Updater : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)
    Q_PROPERTY(bool automaticallyChecksForUpdates READ automaticallyChecksForUpdates WRITE setAutomaticallyChecksForUpdates
                   NOTIFY automaticallyChecksForUpdatesChanged)
    Q_PROPERTY(bool automaticallyDownloadsUpdates READ automaticallyDownloadsUpdates WRITE setAutomaticallyDownloadsUpdates
                   NOTIFY automaticallyDownloadsUpdatesChanged)
public:
    explicit Updater(UpdaterConfiguration configuration = UpdaterConfiguration::standard(), QObject *parent = nullptr);
    ~Updater() override;

    // Nothing is checked, and no check can be asked for, before the updater has started.
    void start();

    // True when a user-initiated check may start now: started, and no check running.
    bool canCheckForUpdates() const;
    // Starts a check that shows its progress and its result; ignored while one cannot start.
    void checkForUpdates();

    bool automaticallyChecksForUpdates() const;
    void setAutomaticallyChecksForUpdates(bool enabled);
    bool automaticallyDownloadsUpdates() const;
    void setAutomaticallyDownloadsUpdates(bool enabled);

signals:
    void canCheckForUpdatesChanged(bool canCheckForUpdates);
    void automaticallyChecksForUpdatesChanged(bool automaticallyChecksForUpdates);
    void automaticallyDownloadsUpdatesChanged(bool automaticallyDownloadsUpdates);

private:
    void beginCheck(bool userInitiated);
    void downloadUpdate(const AppcastItem &update);
    UpdateCheck *beginSession(bool userInitiated, bool downloadsFoundUpdate);
    void checkFinished(const UpdateCheckResult &result, bool userInitiated);
    void cancelCheck();
    void endCheck();
    void setCheckRunning(UpdateCheck *check);

    UpdaterConfiguration m_configuration;
    QNetworkAccessManager m_network;
    UpdaterUserDriver m_userDriver;
    UpdateCheckScheduler m_scheduler;
    QPointer<UpdateCheck> m_check;
    bool m_started = false;
    const Setting<bool> m_automaticallyChecks{QStringLiteral("AutomaticallyChecksForUpdates"), true};
    const Setting<bool> m_automaticallyDownloads{QStringLiteral("AutomaticallyDownloadsUpdates"), false};
};

} // namespace morvane

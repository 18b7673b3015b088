#pragma once

#include "platform/updater/appcastitem.h"
#include "platform/updater/boundedtransfer.h"
#include "platform/updater/updatecheckresult.h"
#include "platform/updater/updaterconfiguration.h"
#include "platform/updater/updatedownloader.h"

#include <QByteArray>
#include <QObject>

class QNetworkAccessManager;

namespace morvane {

// One look at the feed: fetch it within its size and time bounds, pick the newest version,
// compare it with ours and, when asked to, download and verify the newer one. Destroying the
// check cancels it without a result.
class UpdateCheck : public QObject {
    Q_OBJECT
public:
    // The feed is read up to this size; a larger one is refused.
    static constexpr qint64 maximumFeedBytes = 1024 * 1024;

    UpdateCheck(QNetworkAccessManager &network, const UpdaterConfiguration &configuration, bool downloadsFoundUpdate,
                QObject *parent = nullptr);

    void start();
    // Skips the feed: fetches and verifies an update that an earlier check found.
    void download(const AppcastItem &update);

signals:
    void downloadStarted(const morvane::AppcastItem &update);
    void finished(const morvane::UpdateCheckResult &result);

private:
    void feedEnded(const std::optional<TransferFailure> &failure);
    void fail(const Error &error);

    const UpdaterConfiguration &m_configuration;
    bool m_downloadsFoundUpdate;
    BoundedTransfer m_feed;
    QByteArray m_feedData;
    UpdateDownloader m_downloader;
    AppcastItem m_update;
};

} // namespace morvane

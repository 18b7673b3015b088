/*
 * Drives one update check. start() collects the feed through a BoundedTransfer into m_feedData,
 * and feedEnded parses it and picks the newest item. It then either reports the outcome through
 * finished or hands the item to the UpdateDownloader, whose downloaded or failed signal produces
 * the finished result. download() enters that last step directly.
 */
#include "platform/updater/updatecheck.h"

#include "platform/updater/appcastparser.h"
#include "platform/updater/updatererror.h"
#include "platform/updater/versioncomparison.h"

#include <algorithm>

namespace morvane {

UpdateCheck::UpdateCheck(QNetworkAccessManager &network, const UpdaterConfiguration &configuration,
                         bool downloadsFoundUpdate, QObject *parent)
    : QObject(parent),
      m_configuration(configuration),
      m_downloadsFoundUpdate(downloadsFoundUpdate),
      m_feed(network),
      m_downloader(network, configuration.downloadStallTimeout,
                   Ed25519Verifier::fromBase64PublicKey(configuration.publicKey), configuration.downloadDirectory)
{
    // The result carries the item kept in m_update, which download() set before starting the
    // downloader.
    connect(&m_downloader, &UpdateDownloader::downloaded, this, [this](const QString &path) {
        emit finished({UpdateCheckResult::Outcome::updateFound, m_update, path, std::nullopt});
    });
    connect(&m_downloader, &UpdateDownloader::failed, this, &UpdateCheck::fail);
}

void UpdateCheck::start()
{
    m_feedData.clear();
    m_feed.start(
        m_configuration.feedURL,
        {maximumFeedBytes, m_configuration.feedTimeout, m_configuration.feedTimeout},
        [this](const QByteArray &chunk) {
            // Every chunk is accepted; BoundedTransfer already stops at maximumFeedBytes.
            m_feedData += chunk;
            return true;
        },
        [this](const std::optional<TransferFailure> &failure) { feedEnded(failure); });
}

void UpdateCheck::feedEnded(const std::optional<TransferFailure> &failure)
{
    if (failure) {
        if (failure->kind == TransferFailure::Kind::tooLarge)
            fail(updaterError(UpdaterErrorCode::feedTooLarge,
                              QStringLiteral("The update information is larger than %1 MB and was not read.")
                                  .arg(maximumFeedBytes / (1024 * 1024))));
        else
            fail(updaterError(UpdaterErrorCode::feedUnavailable,
                              QStringLiteral("The update information could not be loaded. %1").arg(failure->reason)));
        return;
    }
    const AppcastParser::Result feed = AppcastParser::parse(m_feedData);
    // The raw feed is dropped right after parsing; only the chosen item is kept.
    m_feedData.clear();
    if (feed.error) {
        fail(*feed.error);
        return;
    }
    // Picks the highest version by compareVersions; among equal versions max_element keeps the
    // first.
    const auto newest = std::max_element(feed.items.begin(), feed.items.end(), [](const auto &a, const auto &b) {
        return compareVersions(a.version, b.version) < 0;
    });
    // An empty feed, or a newest version equal to or older than ours, counts as up to date rather
    // than as an error.
    if (newest == feed.items.end() || compareVersions(newest->version, m_configuration.currentVersion) <= 0) {
        emit finished({UpdateCheckResult::Outcome::upToDate, std::nullopt, std::nullopt, std::nullopt});
        return;
    }
    // Without downloading, the found item is reported at once with no file.
    if (!m_downloadsFoundUpdate) {
        emit finished({UpdateCheckResult::Outcome::updateFound, *newest, std::nullopt, std::nullopt});
        return;
    }
    download(*newest);
}

void UpdateCheck::download(const AppcastItem &update)
{
    m_update = update;
    // downloadStarted goes out before the downloader runs; the downloader never reports within
    // this call.
    emit downloadStarted(m_update);
    m_downloader.download(m_update);
}

void UpdateCheck::fail(const Error &error)
{
    emit finished({UpdateCheckResult::Outcome::failed, std::nullopt, std::nullopt, error});
}

} // namespace morvane

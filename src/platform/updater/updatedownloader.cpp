/*
 * Implements UpdateDownloader. download() settles the early cases through queued signals: no key,
 * an already verified file, or a part file that cannot be opened. Otherwise it clears the folder
 * and streams the enclosure into a .part file through a BoundedTransfer capped at the announced
 * length. transferEnded then checks flush, exact length and signature on the part file before
 * renaming it to its final name. Every failure after the transfer starts goes through reject(),
 * which closes and deletes the part file before emitting failed.
 */
#include "platform/updater/updatedownloader.h"

#include "platform/updater/updatererror.h"

#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QRegularExpression>

namespace morvane {

UpdateDownloader::UpdateDownloader(QNetworkAccessManager &network, std::chrono::milliseconds stallTimeout,
                                   std::optional<Ed25519Verifier> verifier, QString directory, QObject *parent)
    : QObject(parent),
      m_transfer(network),
      m_stallTimeout(stallTimeout),
      m_verifier(std::move(verifier)),
      m_directory(std::move(directory))
{
}

UpdateDownloader::~UpdateDownloader()
{
    // An open part file means a download was still running; after the quiet cancel it is removed
    // so no fragment stays behind.
    m_transfer.cancel();
    if (m_partialFile.isOpen())
        m_partialFile.remove();
}

void UpdateDownloader::download(const AppcastItem &item)
{
    m_item = item;
    if (!m_verifier) {
        // Reported through the event loop so that, as with a real download, no signal arrives
        // before download() returns.
        reportLater([this] {
            emit failed(updaterError(UpdaterErrorCode::noSigningKey,
                                     QStringLiteral("The update cannot be verified: this build has no valid signing key.")));
        });
        return;
    }
    // Example: a URL path ending in "Morvane 1.2.tar.gz" gives Morvane_1.2.tar.gz inside
    // m_directory.
    m_finalPath = QDir(m_directory).filePath(fileNameFor(item));
    // A file kept by an earlier check is used again once it proves to be this very update.
    if (isVerified(m_finalPath, item)) {
        reportLater([this] { emit downloaded(m_finalPath); });
        return;
    }
    // Everything else in the folder is deleted, an older update or a stale .part included, so it
    // ends up holding this update alone.
    removeKeptFiles();
    QDir().mkpath(m_directory);
    m_partialFile.setFileName(m_finalPath + QStringLiteral(".part"));
    // Truncate makes writing start from zero bytes.
    if (!m_partialFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        const QString reason = m_partialFile.errorString();
        reportLater([this, reason] {
            emit failed(updaterError(UpdaterErrorCode::downloadFailed,
                                     QStringLiteral("The update could not be stored: %1.").arg(reason)));
        });
        return;
    }
    m_transfer.start(
        item.enclosure.url, {item.enclosure.length, m_stallTimeout, std::nullopt}, [this](const QByteArray &chunk) { return m_partialFile.write(chunk) == chunk.size(); },
        [this](const std::optional<TransferFailure> &failure) { transferEnded(failure); });
}

void UpdateDownloader::transferEnded(const std::optional<TransferFailure> &failure)
{
    const qint64 announced = m_item.enclosure.length;
    if (failure) {
        switch (failure->kind) {
        // Each failure kind maps to an error code; reject() deletes the part file in every case.
        case TransferFailure::Kind::tooLarge:
            reject(updaterError(UpdaterErrorCode::downloadWrongLength,
                                QStringLiteral("The downloaded update is larger than the announced %1 bytes. It was deleted.").arg(announced)));
            return;
        case TransferFailure::Kind::refused:
            reject(updaterError(UpdaterErrorCode::downloadFailed,
                                QStringLiteral("The update could not be stored: %1. It was deleted.").arg(m_partialFile.errorString())));
            return;
        case TransferFailure::Kind::transport:
            reject(updaterError(UpdaterErrorCode::downloadFailed,
                                QStringLiteral("The update could not be downloaded. %1").arg(failure->reason)));
            return;
        }
    }
    // Buffered bytes must reach the file before its size and signature are checked.
    if (!m_partialFile.flush()) {
        reject(updaterError(UpdaterErrorCode::downloadFailed,
                            QStringLiteral("The update could not be stored: %1. It was deleted.").arg(m_partialFile.errorString())));
        return;
    }
    // Example: announced 123456 and received 123000 gives downloadWrongLength; a shorter body is
    // caught only here, since the transfer cap stops only longer ones.
    const qint64 received = m_partialFile.size();
    m_partialFile.close();
    if (received != announced) {
        reject(updaterError(UpdaterErrorCode::downloadWrongLength,
                            QStringLiteral("The downloaded update has %1 bytes instead of the announced %2. It was deleted.")
                                .arg(received)
                                .arg(announced)));
        return;
    }
    // The signature is checked on the part file, so only a verified file is renamed to the final
    // path.
    if (!m_verifier->verifyFile(m_partialFile.fileName(), m_item.enclosure.edSignature)) {
        reject(updaterError(UpdaterErrorCode::signatureInvalid,
                            QStringLiteral("The downloaded update is not signed by the publisher. It was deleted.")));
        return;
    }
    // QFile::rename does not replace an existing file, so any file at the final path is removed
    // first.
    QFile::remove(m_finalPath);
    if (!m_partialFile.rename(m_finalPath)) {
        reject(updaterError(UpdaterErrorCode::downloadFailed,
                            QStringLiteral("The update could not be stored: %1. It was deleted.").arg(m_partialFile.errorString())));
        return;
    }
    emit downloaded(m_finalPath);
}

bool UpdateDownloader::isVerified(const QString &path, const AppcastItem &item) const
{
    const QFileInfo file(path);
    // Length first, so a size mismatch skips the signature check; m_verifier is set here, since
    // download() returns earlier without one.
    return file.isFile() && file.size() == item.enclosure.length && m_verifier->verifyFile(path, item.enclosure.edSignature);
}

void UpdateDownloader::removeKeptFiles() const
{
    QDir directory(m_directory);
    // Hidden and system entries are included, so leftovers whose names start with a dot are
    // deleted too; subfolders are left alone.
    for (const QString &name : directory.entryList(QDir::Files | QDir::Hidden | QDir::System))
        directory.remove(name);
}

void UpdateDownloader::reject(const Error &error)
{
    // Closed first so the part file can be removed; it is gone before the failure is emitted.
    m_partialFile.close();
    m_partialFile.remove();
    emit failed(error);
}

void UpdateDownloader::reportLater(std::function<void()> report)
{
    // A queued call runs on a later event-loop pass, after download() has returned, and is dropped
    // if this object is destroyed first.
    QMetaObject::invokeMethod(this, std::move(report), Qt::QueuedConnection);
}

QString UpdateDownloader::fileNameFor(const AppcastItem &item) const
{
    // The name comes from the feed: keep only characters that cannot leave the folder.
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._-]"));
    QString name = QFileInfo(item.enclosure.url.path()).fileName().replace(unsafe, QStringLiteral("_"));
    // An empty name, or one starting with a dot, falls back to a name built from the version.
    // Example: version 1.2.0 gives Morvane-1.2.0.update.
    if (name.isEmpty() || name.startsWith(u'.'))
        name = QStringLiteral("Morvane-%1.update").arg(item.version);
    return name;
}

} // namespace morvane

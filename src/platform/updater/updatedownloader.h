#pragma once

#include "platform/error/error.h"
#include "platform/updater/appcastitem.h"
#include "platform/updater/boundedtransfer.h"
#include "platform/updater/ed25519verifier.h"

#include <QFile>
#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

class QNetworkAccessManager;

namespace morvane {

// Fetches the file of a found update into a folder of its own and keeps it only when it has
// exactly the announced length and carries a valid signature of the publisher's key; any
// other file is deleted before the failure is reported. The folder holds one update at most.
class UpdateDownloader : public QObject {
    Q_OBJECT
public:
    // An empty verifier (no usable key in this build) refuses every download.
    UpdateDownloader(QNetworkAccessManager &network, std::chrono::milliseconds stallTimeout,
                     std::optional<Ed25519Verifier> verifier, QString directory, QObject *parent = nullptr);
    ~UpdateDownloader() override;

    // Reports through exactly one of the signals, never before returning.
    void download(const AppcastItem &item);

signals:
    void downloaded(const QString &path);
    void failed(const morvane::Error &error);

private:
    bool isVerified(const QString &path, const AppcastItem &item) const;
    // Older updates and leftovers of broken downloads.
    void removeKeptFiles() const;
    void transferEnded(const std::optional<TransferFailure> &failure);
    void reject(const Error &error);
    void reportLater(std::function<void()> report);
    QString fileNameFor(const AppcastItem &item) const;

    BoundedTransfer m_transfer;
    std::chrono::milliseconds m_stallTimeout;
    std::optional<Ed25519Verifier> m_verifier;
    QString m_directory;
    AppcastItem m_item;
    QFile m_partialFile;
    QString m_finalPath;
};

} // namespace morvane

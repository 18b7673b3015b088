#include "platform/crashreporting/crashreportuploader.h"

#include "platform/crashreporting/crashreportfiles.h"

#include <QDir>
#include <QFile>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace morvane {

namespace {

const QByteArray versionHeader = QByteArrayLiteral("X-App-Version");

bool accepted(const QNetworkReply &reply)
{
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return reply.error() == QNetworkReply::NoError && status >= 200 && status < 300;
}

} // namespace

CrashReportUploader::CrashReportUploader(CrashReportingConfiguration configuration, QObject *parent)
    : QObject(parent), m_configuration(std::move(configuration))
{
}

void CrashReportUploader::uploadPendingReports()
{
    m_queue = pendingReports();
    uploadNext();
}

QStringList CrashReportUploader::pendingReports() const
{
    // Regular files only: a link could lead to a file that is no report of ours.
    const QDir folder(m_configuration.reportsDirectory, QString::fromLatin1(crashreportfiles::nameFilter),
                      QDir::Name, QDir::Files | QDir::NoSymLinks);
    QStringList paths;
    for (const QString &name : folder.entryList())
        paths.append(folder.filePath(name));
    return paths;
}

void CrashReportUploader::uploadNext()
{
    if (m_queue.isEmpty()) {
        emit finished();
        return;
    }
    const QString path = m_queue.takeFirst();
    QFile report(path);
    if (!report.open(QIODevice::ReadOnly)) {
        uploadNext();
        return;
    }

    QNetworkRequest request(m_configuration.endpoint);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/plain"));
    request.setRawHeader(versionHeader, m_configuration.version.toUtf8());
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setTransferTimeout(int(m_configuration.uploadTimeout.count()));
    QNetworkReply *reply = m_network.post(request, report.readAll());
    connect(reply, &QNetworkReply::finished, this, [this, reply, path] {
        reply->deleteLater();
        if (accepted(*reply))
            QFile::remove(path);
        uploadNext();
    });
}

} // namespace morvane

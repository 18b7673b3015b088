#pragma once

#include "platform/crashreporting/crashreportingconfiguration.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <QStringList>

namespace morvane {

// Sends the reports that earlier runs left in the reports folder, one at a time, each as the
// body of a POST to the endpoint. A report the endpoint accepts (2xx) is deleted; any other
// outcome keeps it for the next start. Only complete report files are ever read or sent.
class CrashReportUploader : public QObject {
    Q_OBJECT
public:
    explicit CrashReportUploader(CrashReportingConfiguration configuration, QObject *parent = nullptr);

    // Starts sending the reports now in the folder; `finished` follows once each is settled.
    void uploadPendingReports();

signals:
    void finished();

private:
    void uploadNext();
    QStringList pendingReports() const;

    CrashReportingConfiguration m_configuration;
    QNetworkAccessManager m_network;
    QStringList m_queue;
};

} // namespace morvane

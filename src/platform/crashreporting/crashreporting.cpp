#include "platform/crashreporting/crashreporting.h"

#include "platform/crashreporting/crashreportuploader.h"
#include "platform/crashreporting/crashreportwriter.h"
#include "platform/dispatch/mainqueue.h"
#include "platform/output/diagnostics.h"

#include <QCoreApplication>
#include <QPointer>

namespace morvane {

void CrashReporting::configure()
{
    configure(CrashReportingConfiguration::standard());
}

void CrashReporting::configure(const CrashReportingConfiguration &configuration)
{
    static bool configured = false;
    if (configured)
        return;
    configured = true;

    // Without an endpoint the reports are still kept: a later build that has one sends them.
    CrashReportWriter::install(configuration.reportsDirectory, configuration.version);
    if (!configuration.sendsReports()) {
        printLine(QStringLiteral("Crash reporting is not configured; crash reports will not be sent."));
        return;
    }

    auto *uploader = new CrashReportUploader(configuration, QCoreApplication::instance());
    QObject::connect(uploader, &CrashReportUploader::finished, uploader, &QObject::deleteLater);
    // Start-up goes on first; the uploads follow on later turns of the event loop.
    mainQueueAsync([uploader = QPointer(uploader)] {
        if (uploader)
            uploader->uploadPendingReports();
    });
}

} // namespace morvane

#include "platform/crashreporting/crashreportingconfiguration.h"

#include <QDir>
#include <QStandardPaths>

namespace morvane {

CrashReportingConfiguration CrashReportingConfiguration::standard()
{
    CrashReportingConfiguration configuration;
    configuration.endpoint = QUrl(QStringLiteral(MORVANE_CRASH_REPORT_ENDPOINT));
    configuration.reportsDirectory =
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(QStringLiteral("crashes"));
    configuration.version = QStringLiteral(MORVANE_VERSION);
    return configuration;
}

} // namespace morvane

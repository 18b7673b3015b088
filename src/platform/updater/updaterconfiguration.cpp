#include "platform/updater/updaterconfiguration.h"

#include <QDir>
#include <QStandardPaths>

namespace morvane {

UpdaterConfiguration UpdaterConfiguration::standard()
{
    UpdaterConfiguration configuration;
    configuration.feedURL = QUrl(QStringLiteral(MORVANE_UPDATE_FEED));
    configuration.publicKey = QByteArrayLiteral(MORVANE_UPDATE_PUBLIC_KEY);
    configuration.currentVersion = QStringLiteral(MORVANE_VERSION);
    configuration.downloadDirectory =
        QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).filePath(QStringLiteral("updates"));
    return configuration;
}

} // namespace morvane

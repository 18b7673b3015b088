#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QtGlobal>

namespace morvane {

// The file of one published version: where it is, how many bytes it has and its signature.
struct AppcastEnclosure {
    QUrl url;
    qint64 length = 0;
    QString type;
    QByteArray edSignature; // raw 64-byte Ed25519 signature of the whole file
};

// One published version of the application, as the update feed describes it.
struct AppcastItem {
    QString version;            // compared numerically, see versioncomparison.h
    QString shortVersionString; // the version as people read it; may be empty
    QUrl releaseNotesLink;      // may be empty
    AppcastEnclosure enclosure;

    QString displayVersion() const { return shortVersionString.isEmpty() ? version : shortVersionString; }
};

} // namespace morvane

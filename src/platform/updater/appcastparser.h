#pragma once

#include "platform/error/error.h"
#include "platform/updater/appcastitem.h"

#include <QByteArray>
#include <QList>

#include <optional>

namespace morvane {

// The XML namespace of the feed's own elements and attributes.
inline const QString AppcastNamespace = QStringLiteral("https://morvane.app/xmlns/appcast");

// Reads an RSS 2.0 update feed:
//
//   <rss version="2.0" xmlns:morvane="https://morvane.app/xmlns/appcast">
//     <channel>
//       <item>
//         <morvane:version>1.2.0</morvane:version>
//         <morvane:shortVersionString>1.2</morvane:shortVersionString>
//         <morvane:releaseNotesLink>https://…/1.2.html</morvane:releaseNotesLink>
//         <enclosure url="https://…/Morvane-1.2.0.tar.gz" length="123456"
//                    type="application/gzip" morvane:edSignature="<base64>"/>
//       </item>
//     </channel>
//   </rss>
//
// Every item must have a valid version and an enclosure with an http(s) address, a positive
// length and a signature; one faulty item makes the whole feed invalid, so a publishing
// mistake shows up as an error instead of silently hiding a release. Document type
// declarations are refused: a feed never needs one, and they are the door to entity attacks.
class AppcastParser {
public:
    struct Result {
        QList<AppcastItem> items;
        std::optional<Error> error;
    };

    // Files larger than this are refused (the feed would be tampered with or broken).
    static constexpr qint64 maximumEnclosureLength = qint64(1) << 30;

    static Result parse(const QByteArray &xml);
};

} // namespace morvane

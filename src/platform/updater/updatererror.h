#pragma once

#include "platform/error/error.h"

namespace morvane {

// Failures of the updater travel in this domain, with one of the codes below and a text
// that tells the user what went wrong.
inline const QString UpdaterErrorDomain = QStringLiteral("MorvaneUpdaterErrorDomain");

enum class UpdaterErrorCode : qint64 {
    feedUnavailable = 1, // the feed could not be fetched (transport failure, HTTP error, timeout)
    feedInvalid = 2,     // the feed is empty, not XML or lacks what an update needs
    feedTooLarge = 3,
    downloadFailed = 4,     // the update file could not be fetched or stored
    downloadWrongLength = 5, // the file is shorter or longer than the feed announced
    signatureInvalid = 6,
    noSigningKey = 7, // this build has no usable public key, so nothing can be verified
};

Error updaterError(UpdaterErrorCode code, const QString &description);

} // namespace morvane

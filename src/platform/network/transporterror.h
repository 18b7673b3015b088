#pragma once

#include "platform/error/error.h"

#include <optional>

class QNetworkReply;

namespace morvane {

// The transport failure of a finished reply as an error in the URL error domain, or nothing
// when a whole HTTP response arrived: an HTTP error status is an answer, not a failure.
std::optional<Error> transportError(const QNetworkReply &reply);

// The failure reported for a request whose address is not an http or https URL.
Error unsupportedURLError();

// The failure reported for a request that went without progress for longer than its timeout.
Error timedOutError();

} // namespace morvane

#pragma once

#include "platform/error/error.h"
#include "platform/updater/appcastitem.h"

#include <QString>

#include <optional>

namespace morvane {

// How one update check ended.
struct UpdateCheckResult {
    enum class Outcome { upToDate, updateFound, failed };

    Outcome outcome = Outcome::upToDate;
    std::optional<AppcastItem> update;  // the newest version, when it is newer than ours
    std::optional<QString> downloadedFile; // the verified file, when it was downloaded
    std::optional<Error> error;          // what went wrong, when the check failed
};

} // namespace morvane

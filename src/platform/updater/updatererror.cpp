#include "platform/updater/updatererror.h"

namespace morvane {

Error updaterError(UpdaterErrorCode code, const QString &description)
{
    return Error{UpdaterErrorDomain, static_cast<qint64>(code), description};
}

} // namespace morvane

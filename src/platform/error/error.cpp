#include "platform/error/error.h"

namespace morvane {

QString Error::localizedDescription() const
{
    if (!description.isEmpty())
        return description;
    return QStringLiteral("The operation couldn\u2019t be completed. (%1 error %2.)").arg(domain).arg(code);
}

QString Error::textualDescription() const
{
    return QStringLiteral("Error Domain=%1 Code=%2 \"%3\"").arg(domain).arg(code).arg(localizedDescription());
}

} // namespace morvane

#include "platform/json/decodingerror.h"

namespace morvane {

DecodingError::DecodingError(const QString &codingPath, const QString &reason)
    : std::runtime_error(QStringLiteral("Decoding failed at %1: %2").arg(codingPath, reason).toStdString()),
      m_codingPath(codingPath), m_reason(reason)
{
}

QString DecodingError::textualDescription() const
{
    return QString::fromStdString(what());
}

} // namespace morvane

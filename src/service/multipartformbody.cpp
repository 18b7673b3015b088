/*
 * Builds the form body step by step: each appendPart adds one delimited part to the buffer.
 * closed() returns a copy with the final delimiter, so the buffer can still take more parts.
 */
#include "service/multipartformbody.h"

namespace morvane {

MultipartFormBody::MultipartFormBody(const QString &boundary)
    : m_boundary(boundary.toUtf8())
{
}

void MultipartFormBody::appendPart(const QString &name, const QString &value)
{
    m_parts += "\r\n--" + m_boundary + "\r\n";
    m_parts += "Content-Disposition: form-data; name=\"" + name.toUtf8() + "\"\r\n\r\n";
    m_parts += value.toUtf8();
}

QByteArray MultipartFormBody::closed() const
{
    return m_parts + "\r\n--" + m_boundary + "--\r\n";
}

} // namespace morvane

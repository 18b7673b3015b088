#pragma once

#include <QByteArray>
#include <QString>

namespace morvane {

// A multipart/form-data body with text parts and a fixed boundary. Each part is written as
// CR LF, the delimiter line, the Content-Disposition line naming the part, an empty line and
// the value; keys and values go out unchanged, without escaping or a per-part Content-Type.
class MultipartFormBody {
public:
    explicit MultipartFormBody(const QString &boundary);

    void appendPart(const QString &name, const QString &value);
    // The body with the closing delimiter after the parts.
    QByteArray closed() const;

private:
    QByteArray m_boundary;
    QByteArray m_parts;
};

} // namespace morvane

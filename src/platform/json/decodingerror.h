#pragma once

#include <QString>

#include <stdexcept>

namespace morvane {

// Thrown by strict decoding of records: names where in the document it failed and why.
class DecodingError : public std::runtime_error {
public:
    DecodingError(const QString &codingPath, const QString &reason);

    const QString &codingPath() const { return m_codingPath; }
    const QString &reason() const { return m_reason; }
    // One line for diagnostics, e.g. "Decoding failed at [2].location.latitude: expected a number, found a string".
    QString textualDescription() const;

private:
    QString m_codingPath;
    QString m_reason;
};

} // namespace morvane

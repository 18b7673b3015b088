#pragma once

#include <QString>
#include <QtGlobal>

namespace morvane {

// A platform error: a domain, a code and, for errors that come with one, a human-readable text.
struct Error {
    QString domain;
    qint64 code = 0;
    QString description; // empty when the error carries no text of its own

    // The text a user may be shown. Errors without a text of their own read
    // "The operation couldn’t be completed. (<domain> error <code>.)".
    QString localizedDescription() const;

    // The one-line form used in diagnostics: Error Domain=<domain> Code=<code> "<localized description>".
    QString textualDescription() const;

    friend bool operator==(const Error &, const Error &) = default;
};

// Status codes of the keychain layer travel in this domain.
inline const QString OSStatusErrorDomain = QStringLiteral("NSOSStatusErrorDomain");

// Transport failures of the request layer travel in this domain.
inline const QString URLErrorDomain = QStringLiteral("NSURLErrorDomain");

} // namespace morvane

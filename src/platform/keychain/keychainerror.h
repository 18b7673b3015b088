#pragma once

#include "platform/error/error.h"
#include "platform/keychain/keychainstatus.h"

#include <QByteArray>

#include <exception>

namespace morvane {

// Thrown by `Keychain` when the keychain refuses an operation.
class KeychainError : public std::exception {
public:
    explicit KeychainError(KeychainStatus status);

    KeychainStatus status() const { return m_status; }

    // The status's sentence; this is what diagnostics print for the error.
    QString textualDescription() const;

    // The platform error for this failure: the status as the code of the OSStatus domain.
    Error toError() const;

    const char *what() const noexcept override;

private:
    KeychainStatus m_status;
    QByteArray m_what;
};

} // namespace morvane

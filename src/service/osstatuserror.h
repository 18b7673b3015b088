#pragma once

#include "platform/error/error.h"
#include "platform/keychain/keychainstatus.h"

#include <QByteArray>

#include <exception>

namespace morvane {

// A keychain status thrown as the platform's error: the status is the code in the OSStatus
// domain and the error carries no text of its own, so it reads as the platform's generic sentence.
class OSStatusError : public std::exception {
public:
    explicit OSStatusError(KeychainStatus status);

    const Error &error() const { return m_error; }

    const char *what() const noexcept override;

private:
    Error m_error;
    QByteArray m_what;
};

} // namespace morvane

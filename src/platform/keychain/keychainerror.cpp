#include "platform/keychain/keychainerror.h"

namespace morvane {

KeychainError::KeychainError(KeychainStatus status)
    : m_status(status), m_what(keychainStatusText(status).toUtf8())
{
}

QString KeychainError::textualDescription() const
{
    return keychainStatusText(m_status);
}

Error KeychainError::toError() const
{
    return Error{OSStatusErrorDomain, m_status, keychainStatusText(m_status)};
}

const char *KeychainError::what() const noexcept
{
    return m_what.constData();
}

} // namespace morvane

/*
 * Builds the error first, then keeps a copy of its description as UTF-8, so what() points into
 * storage the object owns.
 */
#include "service/osstatuserror.h"

namespace morvane {

OSStatusError::OSStatusError(KeychainStatus status)
    : m_error{OSStatusErrorDomain, status, QString()}, m_what(m_error.textualDescription().toUtf8())
{
}

const char *OSStatusError::what() const noexcept
{
    return m_what.constData();
}

} // namespace morvane

#pragma once

#include <QString>
#include <QtGlobal>

namespace morvane {

// The result of a keychain operation: zero for success, a negative code otherwise. Codes other
// than the named ones may travel through (a backend may report any of them), so this stays an int.
using KeychainStatus = qint32;

inline constexpr KeychainStatus keychainSuccess = 0;
inline constexpr KeychainStatus keychainItemNotFound = -25300;
inline constexpr KeychainStatus keychainDuplicateItem = -25299;
// The keychain is locked and may not ask the user to unlock it.
inline constexpr KeychainStatus keychainInteractionNotAllowed = -25308;
// No keychain service can be reached.
inline constexpr KeychainStatus keychainNotAvailable = -25291;

// A sentence that explains the status to a person, e.g. "User interaction is not allowed.".
QString keychainStatusText(KeychainStatus status);

} // namespace morvane

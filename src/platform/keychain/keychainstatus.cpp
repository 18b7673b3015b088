#include "platform/keychain/keychainstatus.h"

namespace morvane {

QString keychainStatusText(KeychainStatus status)
{
    switch (status) {
    case keychainSuccess:
        return QStringLiteral("No error.");
    case keychainItemNotFound:
        return QStringLiteral("The specified item could not be found in the keychain.");
    case keychainDuplicateItem:
        return QStringLiteral("The specified item already exists in the keychain.");
    case keychainInteractionNotAllowed:
        return QStringLiteral("User interaction is not allowed.");
    case keychainNotAvailable:
        return QStringLiteral("No keychain is available.");
    }
    return QStringLiteral("The keychain operation failed (status %1).").arg(status);
}

} // namespace morvane

#pragma once

#include "platform/keychain/keychainstatus.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace morvane {

// One stored secret: its bytes and an opaque reference that names the item for as long as it exists.
struct StoredSecret {
    QByteArray data;
    QByteArray persistentReference;
};

// Where generic-password items live. An item is identified by its service and account; each
// operation answers with a keychain status.
class SecretStore {
public:
    virtual ~SecretStore() = default;

    // keychainItemNotFound when there is no such item.
    virtual KeychainStatus find(const QString &service, const QString &account, StoredSecret *found) = 0;
    // As find, but an item that can only be reached through the desktop's prompt to unlock the
    // keyring answers keychainInteractionNotAllowed, and no prompt comes up.
    virtual KeychainStatus findWithoutPrompt(const QString &service, const QString &account, StoredSecret *found) = 0;
    // The item that `persistentReference` names; keychainItemNotFound unless it is an item of this
    // store's own kind (a reference can't be used to read other programs' secrets).
    virtual KeychainStatus findByReference(const QByteArray &persistentReference, StoredSecret *found) = 0;
    // keychainDuplicateItem when the item exists already.
    virtual KeychainStatus add(const QString &service, const QString &account, const QByteArray &data,
                               QByteArray *persistentReference) = 0;
    // Replaces the bytes of an existing item; its reference stays the same.
    virtual KeychainStatus update(const QString &service, const QString &account, const QByteArray &data) = 0;
    virtual KeychainStatus remove(const QString &service, const QString &account) = 0;
    // The item's reference when it is known, without asking anyone, to hold exactly `data`;
    // nothing when in doubt.
    virtual std::optional<QByteArray> referenceIfHolding(const QString &service, const QString &account,
                                                         const QByteArray &data)
    {
        Q_UNUSED(service)
        Q_UNUSED(account)
        Q_UNUSED(data)
        return std::nullopt;
    }
};

// Makes `store` the one every keychain operation uses from now on, and hands back the one it
// replaces (empty when no store was in use yet). Only while no request is under way: a request
// keeps using the store it started with.
std::unique_ptr<SecretStore> installSecretStore(std::unique_ptr<SecretStore> store);

// The installed store; the Secret Service store unless another was installed. Safe from any thread.
SecretStore &currentSecretStore();

} // namespace morvane

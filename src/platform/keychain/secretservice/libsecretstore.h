#pragma once

#include "platform/keychain/secretservice/secretservicelimits.h"
#include "platform/keychain/secretstore.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <mutex>

typedef struct _SecretItem SecretItem;
typedef struct _GError GError;

namespace morvane {

class SecretServiceConnection;

// Generic-password items in the Secret Service (libsecret): each item carries the attributes
// "service" and "account" and is created in the default collection. An item's D-Bus object path
// is its persistent reference; it stays the same across updates and restarts of the service.
// A locked keyring is unlocked, and a missing default keyring created, through the desktop's own
// prompt; when the person dismisses it a locked keyring answers keychainInteractionNotAllowed and
// a missing one keychainNotAvailable. Each call returns within its SecretServiceLimits; a missing or
// stuck service answers keychainNotAvailable. Requests may come from any thread; they are served
// one at a time.
class LibsecretStore : public SecretStore {
public:
    LibsecretStore();
    explicit LibsecretStore(SecretServiceLimits limits);
    ~LibsecretStore() override;

    LibsecretStore(const LibsecretStore &) = delete;
    LibsecretStore &operator=(const LibsecretStore &) = delete;

    KeychainStatus find(const QString &service, const QString &account, StoredSecret *found) override;
    KeychainStatus findWithoutPrompt(const QString &service, const QString &account, StoredSecret *found) override;
    KeychainStatus findByReference(const QByteArray &persistentReference, StoredSecret *found) override;
    KeychainStatus add(const QString &service, const QString &account, const QByteArray &data,
                       QByteArray *persistentReference) override;
    KeychainStatus update(const QString &service, const QString &account, const QByteArray &data) override;
    KeychainStatus remove(const QString &service, const QString &account) override;

private:
    // Whether a locked keyring may be unlocked through the desktop's prompt on the way to an item.
    enum class Unlocking { ThroughPrompt, Never };

    KeychainStatus lookUp(const QString &service, const QString &account, StoredSecret *found, Unlocking unlocking);
    // The object path of the unlocked item, or the status that explains why there is none. A
    // locked item or keyring is unlocked first, when `unlocking` allows it and the person agrees.
    KeychainStatus locate(const QString &service, const QString &account, QByteArray *path, Unlocking unlocking);
    // One search: the unlocked item's path, or keychainInteractionNotAllowed and in `locked` the
    // path of what must be unlocked to reach it.
    KeychainStatus search(const QString &service, const QString &account, QByteArray *path, QByteArray *locked);
    // The item that `persistentReference` names, if it is one of ours and its keyring is unlocked.
    KeychainStatus readByReference(const QByteArray &persistentReference, StoredSecret *found);
    // The bytes of the item at `path`, which is known to exist.
    KeychainStatus readSecret(const QByteArray &path, StoredSecret *found);
    // The item at `path` (a new reference), or nullptr and `error` set.
    SecretItem *itemAt(const QByteArray &path, GError **error);

    // Held for each whole request: the way to the keyring is shared by every thread, and one
    // request's search and its read or write belong together.
    std::mutex m_mutex;
    std::unique_ptr<SecretServiceConnection> m_keyring;
};

} // namespace morvane

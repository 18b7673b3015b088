#pragma once

#include "platform/keychain/secretstore.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <mutex>
#include <optional>

typedef struct _SecretService SecretService;
typedef struct _SecretItem SecretItem;
typedef struct _SecretCollection SecretCollection;
typedef struct _GVariant GVariant;
typedef struct _GVariantType GVariantType;
typedef struct _GError GError;
typedef struct _GMainContext GMainContext;

namespace morvane {

// How long the Secret Service store waits for the service. A healthy service answers within
// milliseconds; these only bound how long a stuck one can hold the caller (the UI thread) up.
struct SecretServiceLimits {
    // Opening the connection, which may first have to start the service.
    std::chrono::milliseconds open{1000};
    // Every later exchange with the service.
    std::chrono::milliseconds call{500};
    // A person answering the desktop's prompt to unlock the keyring or to give a new one a
    // password. The caller waits for the answer, as it would for the system keychain's own dialog.
    std::chrono::milliseconds prompt{60000};
    // After the service could not be reached in time, how long it is not asked again: every
    // operation meanwhile answers keychainNotAvailable at once.
    std::chrono::milliseconds retryAfter{30000};
};

// Generic-password items in the Secret Service (libsecret): each item carries the attributes
// "service" and "account" and is created in the default collection. An item's D-Bus object path
// is its persistent reference; it stays the same across updates and restarts of the service.
// A locked keyring is unlocked, and a missing default keyring created, through the desktop's own
// prompt; when the person dismisses it a locked keyring answers keychainInteractionNotAllowed and
// a missing one keychainNotAvailable. Each call returns within the limits above; a missing or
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
    // Opens the connection on first use; keychainNotAvailable while the service can't be reached.
    KeychainStatus connect();
    // Agrees with the service on how secrets travel, before the first secret is read or written.
    // Not part of connecting: it costs a key exchange, and finding out that an item is missing
    // (all a first start does) needs none.
    KeychainStatus openSession();
    // The object path of the unlocked item, or the status that explains why there is none. A
    // locked item or keyring is unlocked first, when `unlocking` allows it and the person agrees.
    KeychainStatus locate(const QString &service, const QString &account, QByteArray *path, Unlocking unlocking);
    // One search: the unlocked item's path, or keychainInteractionNotAllowed and in `locked` the
    // path of what must be unlocked to reach it.
    KeychainStatus search(const QString &service, const QString &account, QByteArray *path, QByteArray *locked);
    // Why a search found nothing: the default collection is locked (its path in `lockedCollection`),
    // or the item does not exist.
    KeychainStatus missingItemStatus(QByteArray *lockedCollection);
    // The default collection (a new reference), nullptr when there is none, or nullptr and `error` set.
    SecretCollection *defaultCollection(GError **error);
    // Asks the service to unlock the item or collection at `path`; it prompts the person if it must.
    KeychainStatus unlock(const QByteArray &path);
    // Asks the service for a new default collection; it prompts the person for its password, once
    // more when the first prompt ends dismissed.
    KeychainStatus createDefaultCollection();
    // One request for a new default collection. `dismissed` tells whether its prompt ended, within
    // the prompt limit, without one.
    KeychainStatus requestDefaultCollection(bool *dismissed);
    // One method call on the service, within the call limit.
    GVariant *callService(const char *method, GVariant *arguments, GError **error);
    // Shows the service's prompt at `promptPath` and waits, within the prompt limit, for the
    // person's answer: its result, or nullptr when they dismissed it or gave none in time (then
    // `timedOut`, if given, is set).
    GVariant *answerOf(const char *promptPath, const GVariantType *answerType, GError **error,
                       bool *timedOut = nullptr);
    // The item that `persistentReference` names, if it is one of ours and its keyring is unlocked.
    KeychainStatus readByReference(const QByteArray &persistentReference, StoredSecret *found);
    // Whether the collection at `path` exists and is locked.
    bool collectionLocked(const QByteArray &path);
    // The bytes of the item at `path`, which is known to exist.
    KeychainStatus readSecret(const QByteArray &path, StoredSecret *found);
    // The item at `path` (a new reference), or nullptr and `error` set.
    SecretItem *itemAt(const QByteArray &path, GError **error);
    // The status for a failed call. A lost service is forgotten so that a later call reconnects;
    // one that did not answer in time is left alone for a while.
    KeychainStatus failure(GError *error);

    SecretServiceLimits m_limits;
    // Held for each whole request: the connection and the memory of an unreachable service are
    // shared by every thread, and one request's search and its read or write belong together.
    std::mutex m_mutex;
    // Where every call reports and where the connection and the objects met during calls deliver
    // their D-Bus signals. Each call runs it, so nothing piles up there between requests.
    GMainContext *m_context;
    SecretService *m_service = nullptr;
    std::optional<std::chrono::steady_clock::time_point> m_unreachableSince;
};

} // namespace morvane

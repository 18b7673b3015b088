#pragma once

#include "platform/keychain/secretstore.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <map>
#include <optional>
#include <utility>

namespace morvane {

// A secret store in memory, for tests: each operation can be made to fail with a chosen status,
// the store can be locked as a keyring is, and the number of requests, of writes and of unlock
// prompts can be read back.
class MemorySecretStore : public SecretStore {
public:
    enum class Operation { Lookup, Add, Update, Delete };

    KeychainStatus find(const QString &service, const QString &account, StoredSecret *found) override;
    KeychainStatus findWithoutPrompt(const QString &service, const QString &account, StoredSecret *found) override;
    KeychainStatus findByReference(const QByteArray &persistentReference, StoredSecret *found) override;
    KeychainStatus add(const QString &service, const QString &account, const QByteArray &data,
                       QByteArray *persistentReference) override;
    KeychainStatus update(const QString &service, const QString &account, const QByteArray &data) override;
    KeychainStatus remove(const QString &service, const QString &account) override;

    // From now on every `operation` answers `status` and changes nothing, until reset().
    void failOperation(Operation operation, KeychainStatus status);

    // Locks the store: the next find puts up the unlock prompt, which the person answers, and
    // findWithoutPrompt answers keychainInteractionNotAllowed until then.
    void lock() { m_locked = true; }
    // How many times find had to put the unlock prompt up.
    int unlockPrompts() const { return m_unlockPrompts; }

    // The bytes held for the item, read past any injected failure.
    std::optional<QByteArray> storedData(const QString &service, const QString &account) const;

    // Adds, updates and removals that changed the store.
    int writeCount() const { return m_writeCount; }
    // Every operation asked of the store, whatever its answer: each would be a round trip to a
    // real keychain service.
    int requestCount() const { return m_requestCount; }
    // The accounts of the items removed, in the order they went.
    const QStringList &removedAccounts() const { return m_removedAccounts; }

    // Forgets every item, every injected failure, the lock, the counts and the removals.
    void reset();

private:
    using ItemKey = std::pair<QString, QString>;

    std::optional<KeychainStatus> injectedFailure(Operation operation) const;
    KeychainStatus lookup(const QString &service, const QString &account, StoredSecret *found);

    std::map<ItemKey, StoredSecret> m_items;
    std::map<Operation, KeychainStatus> m_failures;
    int m_writeCount = 0;
    std::atomic<bool> m_locked = false;
    std::atomic<int> m_unlockPrompts = 0;
    std::atomic<int> m_requestCount = 0;
    QStringList m_removedAccounts;
    quint64 m_nextReference = 1;
};

} // namespace morvane

#include "platform/keychain/memorysecretstore.h"

namespace morvane {

KeychainStatus MemorySecretStore::find(const QString &service, const QString &account, StoredSecret *found)
{
    if (m_locked.exchange(false))
        ++m_unlockPrompts;
    return lookup(service, account, found);
}

KeychainStatus MemorySecretStore::findWithoutPrompt(const QString &service, const QString &account, StoredSecret *found)
{
    if (!m_locked)
        return lookup(service, account, found);
    ++m_requestCount;
    return keychainInteractionNotAllowed;
}

KeychainStatus MemorySecretStore::lookup(const QString &service, const QString &account, StoredSecret *found)
{
    ++m_requestCount;
    if (const auto failure = injectedFailure(Operation::Lookup))
        return *failure;
    const auto item = m_items.find({service, account});
    if (item == m_items.end())
        return keychainItemNotFound;
    if (found)
        *found = item->second;
    return keychainSuccess;
}

KeychainStatus MemorySecretStore::findByReference(const QByteArray &persistentReference, StoredSecret *found)
{
    ++m_requestCount;
    if (const auto failure = injectedFailure(Operation::Lookup))
        return *failure;
    for (const auto &[key, item] : m_items) {
        if (item.persistentReference != persistentReference)
            continue;
        if (found)
            *found = item;
        return keychainSuccess;
    }
    return keychainItemNotFound;
}

KeychainStatus MemorySecretStore::add(const QString &service, const QString &account, const QByteArray &data,
                                      QByteArray *persistentReference)
{
    ++m_requestCount;
    if (const auto failure = injectedFailure(Operation::Add))
        return *failure;
    const ItemKey key{service, account};
    if (m_items.count(key))
        return keychainDuplicateItem;
    // References are never reused, so one that outlived its item cannot name a newer one.
    const QByteArray reference = "memory-item-" + QByteArray::number(m_nextReference++);
    m_items[key] = StoredSecret{data, reference};
    ++m_writeCount;
    if (persistentReference)
        *persistentReference = reference;
    return keychainSuccess;
}

KeychainStatus MemorySecretStore::update(const QString &service, const QString &account, const QByteArray &data)
{
    ++m_requestCount;
    if (const auto failure = injectedFailure(Operation::Update))
        return *failure;
    const auto item = m_items.find({service, account});
    if (item == m_items.end())
        return keychainItemNotFound;
    item->second.data = data;
    ++m_writeCount;
    return keychainSuccess;
}

KeychainStatus MemorySecretStore::remove(const QString &service, const QString &account)
{
    ++m_requestCount;
    if (const auto failure = injectedFailure(Operation::Delete))
        return *failure;
    if (m_items.erase({service, account}) == 0)
        return keychainItemNotFound;
    ++m_writeCount;
    m_removedAccounts.append(account);
    return keychainSuccess;
}

void MemorySecretStore::failOperation(Operation operation, KeychainStatus status)
{
    m_failures[operation] = status;
}

std::optional<QByteArray> MemorySecretStore::storedData(const QString &service, const QString &account) const
{
    const auto item = m_items.find({service, account});
    if (item == m_items.end())
        return std::nullopt;
    return item->second.data;
}

void MemorySecretStore::reset()
{
    m_items.clear();
    m_failures.clear();
    m_writeCount = 0;
    m_requestCount = 0;
    m_locked = false;
    m_unlockPrompts = 0;
    m_removedAccounts.clear();
}

std::optional<KeychainStatus> MemorySecretStore::injectedFailure(Operation operation) const
{
    const auto failure = m_failures.find(operation);
    if (failure == m_failures.end())
        return std::nullopt;
    return failure->second;
}

} // namespace morvane

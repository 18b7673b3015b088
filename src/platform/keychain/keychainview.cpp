#include "platform/keychain/keychainview.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

namespace morvane {

namespace {
QByteArray randomSalt()
{
    QByteArray salt(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(salt.data()), salt.size() / sizeof(quint32));
    return salt;
}
} // namespace

KeychainView::KeychainView(std::unique_ptr<SecretStore> store, QString service, QSet<QString> passwordAccounts)
    : m_store(std::move(store)), m_service(std::move(service)), m_passwordAccounts(std::move(passwordAccounts)),
      m_salt(randomSalt())
{
    // One read at a time is all the store serves anyway.
    m_reads.setMaxThreadCount(1);
}

KeychainView::~KeychainView()
{
    m_reads.waitForDone();
}

KeychainStatus KeychainView::find(const QString &service, const QString &account, StoredSecret *found)
{
    return lookUp(service, account, found, &SecretStore::find);
}

KeychainStatus KeychainView::findWithoutPrompt(const QString &service, const QString &account, StoredSecret *found)
{
    return lookUp(service, account, found, &SecretStore::findWithoutPrompt);
}

KeychainStatus KeychainView::lookUp(const QString &service, const QString &account, StoredSecret *found, Lookup lookup)
{
    if (!isOurs(service))
        return (m_store.get()->*lookup)(service, account, found);
    {
        const std::lock_guard lock(m_mutex);
        const auto known = m_known.find(account);
        if (known != m_known.end() && !known->second.exists)
            return keychainItemNotFound;
        if (known != m_known.end() && !isPassword(account)) {
            if (found)
                *found = StoredSecret{known->second.data, known->second.reference};
            return keychainSuccess;
        }
    }
    return readThrough(account, found, lookup);
}

KeychainStatus KeychainView::readThrough(const QString &account, StoredSecret *found, Lookup lookup)
{
    quint64 changesBefore = 0;
    {
        const std::lock_guard lock(m_mutex);
        changesBefore = m_changes[account];
    }
    StoredSecret read;
    const KeychainStatus status = (m_store.get()->*lookup)(m_service, account, &read);
    if (status == keychainSuccess && found)
        *found = read;
    // A read that failed tells nothing of the item.
    if (status != keychainSuccess && status != keychainItemNotFound)
        return status;
    const std::lock_guard lock(m_mutex);
    if (m_changes[account] != changesBefore)
        return status;
    if (status == keychainSuccess)
        m_known[account] = existing(account, read.data, read.persistentReference);
    else
        m_known[account] = Item{};
    return status;
}

KeychainStatus KeychainView::findByReference(const QByteArray &persistentReference, StoredSecret *found)
{
    return m_store->findByReference(persistentReference, found);
}

KeychainStatus KeychainView::add(const QString &service, const QString &account, const QByteArray &data,
                                 QByteArray *persistentReference)
{
    QByteArray reference;
    const KeychainStatus status = m_store->add(service, account, data, &reference);
    if (persistentReference)
        *persistentReference = reference;
    if (!isOurs(service))
        return status;
    if (status == keychainSuccess)
        know(account, existing(account, data, reference));
    else if (status == keychainDuplicateItem)
        know(account, std::nullopt); // it was there after all: what it holds is not known
    return status;
}

KeychainStatus KeychainView::update(const QString &service, const QString &account, const QByteArray &data)
{
    const KeychainStatus status = m_store->update(service, account, data);
    if (!isOurs(service))
        return status;
    if (status == keychainItemNotFound) {
        know(account, Item{});
    } else if (status == keychainSuccess) {
        std::optional<Item> updated;
        {
            const std::lock_guard lock(m_mutex);
            const auto known = m_known.find(account);
            // An update keeps the item's reference; without it, the item is read afresh when asked for.
            if (known != m_known.end() && known->second.exists)
                updated = existing(account, data, known->second.reference);
        }
        know(account, updated);
    }
    return status;
}

KeychainStatus KeychainView::remove(const QString &service, const QString &account)
{
    const KeychainStatus status = m_store->remove(service, account);
    if (isOurs(service) && (status == keychainSuccess || status == keychainItemNotFound))
        know(account, Item{});
    return status;
}

std::optional<QByteArray> KeychainView::referenceIfHolding(const QString &service, const QString &account,
                                                           const QByteArray &data)
{
    if (!isOurs(service))
        return m_store->referenceIfHolding(service, account, data);
    const std::lock_guard lock(m_mutex);
    const auto known = m_known.find(account);
    if (known == m_known.end() || !known->second.exists)
        return std::nullopt;
    const bool holds = isPassword(account) ? known->second.digest == digestOf(data) : known->second.data == data;
    return holds ? std::optional(known->second.reference) : std::nullopt;
}

void KeychainView::fillInBackground(const QStringList &accounts)
{
    readInBackground(accounts);
}

void KeychainView::itemChanged(const QByteArray &path)
{
    QStringList accounts;
    {
        const std::lock_guard lock(m_mutex);
        if (const QString account = accountAt(path); !account.isEmpty()) {
            accounts.append(account);
        } else {
            for (const auto &[account, item] : m_known) {
                if (!item.exists)
                    accounts.append(account);
            }
        }
    }
    readInBackground(accounts);
}

void KeychainView::itemDeleted(const QByteArray &path)
{
    QString account;
    {
        const std::lock_guard lock(m_mutex);
        account = accountAt(path);
    }
    if (!account.isEmpty())
        know(account, Item{});
}

void KeychainView::storeRestarted()
{
    QStringList accounts;
    {
        const std::lock_guard lock(m_mutex);
        for (const auto &[account, item] : m_known)
            accounts.append(account);
    }
    readInBackground(accounts);
}

void KeychainView::waitForBackgroundReads()
{
    m_reads.waitForDone();
}

void KeychainView::readInBackground(const QStringList &accounts)
{
    if (accounts.isEmpty())
        return;
    m_reads.start([this, accounts] {
        for (const QString &account : accounts)
            readThrough(account, nullptr, &SecretStore::find);
    });
}

QByteArray KeychainView::digestOf(const QByteArray &data) const
{
    return QCryptographicHash::hash(m_salt + data, QCryptographicHash::Sha256);
}

void KeychainView::know(const QString &account, std::optional<Item> item)
{
    const std::lock_guard lock(m_mutex);
    ++m_changes[account];
    if (item)
        m_known[account] = std::move(*item);
    else
        m_known.erase(account);
}

KeychainView::Item KeychainView::existing(const QString &account, const QByteArray &data,
                                          const QByteArray &reference) const
{
    if (isPassword(account))
        return Item{.exists = true, .data = {}, .digest = digestOf(data), .reference = reference};
    return Item{.exists = true, .data = data, .digest = {}, .reference = reference};
}

QString KeychainView::accountAt(const QByteArray &path) const
{
    for (const auto &[account, item] : m_known) {
        if (item.exists && item.reference == path)
            return account;
    }
    return {};
}

} // namespace morvane

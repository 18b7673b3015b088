#pragma once

#include "platform/keychain/secretstore.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <map>
#include <memory>
#include <mutex>

namespace morvane {

// This program's own items (those of one service) as last read or written, in front of the store
// that holds them. A lookup of a known item is answered from memory, so reading it costs no round
// trip to the Secret Service; every write through here updates what is known. Passwords are not
// kept in memory: of those only the reference and a salted digest are known, enough to tell that
// a write would change nothing, and reading one goes to the store each time. Items of other
// services and reads by reference go to the store. Items that the store reports as changed from
// outside are read again on a thread of the view's own. Safe from any thread; a lookup answered
// from memory never waits for the store.
class KeychainView : public SecretStore {
public:
    KeychainView(std::unique_ptr<SecretStore> store, QString service, QSet<QString> passwordAccounts);
    // Waits for the reads still under way on the view's thread.
    ~KeychainView() override;

    KeychainView(const KeychainView &) = delete;
    KeychainView &operator=(const KeychainView &) = delete;

    KeychainStatus find(const QString &service, const QString &account, StoredSecret *found) override;
    KeychainStatus findWithoutPrompt(const QString &service, const QString &account, StoredSecret *found) override;
    KeychainStatus findByReference(const QByteArray &persistentReference, StoredSecret *found) override;
    KeychainStatus add(const QString &service, const QString &account, const QByteArray &data,
                       QByteArray *persistentReference) override;
    KeychainStatus update(const QString &service, const QString &account, const QByteArray &data) override;
    KeychainStatus remove(const QString &service, const QString &account) override;
    std::optional<QByteArray> referenceIfHolding(const QString &service, const QString &account,
                                                 const QByteArray &data) override;

    // Reads `accounts` on the view's thread, so that they are known before anyone asks.
    void fillInBackground(const QStringList &accounts);

    // What the store reports: the item at `path` was created or changed (read again in the
    // background: that item when it is one of ours, else every item known to be missing, which it
    // may now be); it was deleted (known at once); the store started afresh (every known item is
    // read again).
    void itemChanged(const QByteArray &path);
    void itemDeleted(const QByteArray &path);
    void storeRestarted();

    // Waits until the reads asked for so far have ended.
    void waitForBackgroundReads();

private:
    struct Item {
        bool exists = false;
        // The bytes, for an item that is not a password.
        QByteArray data;
        // For a password: the digest of its bytes.
        QByteArray digest;
        QByteArray reference;
    };

    // One of the store's lookups.
    using Lookup = KeychainStatus (SecretStore::*)(const QString &, const QString &, StoredSecret *);

    // A lookup answered from memory where the item is known, else through `lookup`.
    KeychainStatus lookUp(const QString &service, const QString &account, StoredSecret *found, Lookup lookup);
    bool isOurs(const QString &service) const { return service == m_service; }
    bool isPassword(const QString &account) const { return m_passwordAccounts.contains(account); }
    QByteArray digestOf(const QByteArray &data) const;
    // Reads the item from the store, then keeps what was found unless a write came in meanwhile.
    KeychainStatus readThrough(const QString &account, StoredSecret *found, Lookup lookup);
    // Replaces what is known of `account` (nothing: unknown); reads under way for it are dropped.
    void know(const QString &account, std::optional<Item> item);
    Item existing(const QString &account, const QByteArray &data, const QByteArray &reference) const;
    void readInBackground(const QStringList &accounts);
    // Caller holds m_mutex.
    QString accountAt(const QByteArray &path) const;

    std::unique_ptr<SecretStore> m_store;
    const QString m_service;
    const QSet<QString> m_passwordAccounts;
    const QByteArray m_salt;
    std::mutex m_mutex;
    std::map<QString, Item> m_known;
    // Counts the changes of each account's entry, so that a read that started before one is not kept.
    std::map<QString, quint64> m_changes;
    QThreadPool m_reads;
};

} // namespace morvane

#pragma once

#include "platform/keychain/keychainstatus.h"

#include <QString>

#include <optional>

namespace morvane {

// What reading one item found: its text, or why there is none. Only keychainItemNotFound says the
// item is absent; any other status, or an item that is not UTF-8 text, says it could not be read.
struct KeychainRead {
    KeychainStatus status = keychainItemNotFound;
    std::optional<QString> value;

    bool missing() const { return status == keychainItemNotFound; }
    bool unreadable() const { return !missing() && !value; }
};

// The generic-password items of one service, as texts keyed by account. Writes that the keychain
// refuses throw KeychainError.
class Keychain {
public:
    explicit Keychain(QString service);

    const QString &service() const { return m_service; }

    // The item's text; nothing when the item is missing or can't be read (locked, not UTF-8).
    std::optional<QString> get(const QString &key) const;
    // The same read, telling an absent item from one that could not be read.
    KeychainRead read(const QString &key) const;

    // Stores `value` under `key`, changing an existing item in place.
    void set(const QString &value, const QString &key);

    // Removes the item; removing one that isn't there is not an error.
    void remove(const QString &key);

private:
    QString m_service;
};

} // namespace morvane

#pragma once

#include <QString>

#include <optional>

namespace morvane {

// The generic-password items of one service, as texts keyed by account. Writes that the keychain
// refuses throw KeychainError.
class Keychain {
public:
    explicit Keychain(QString service);

    const QString &service() const { return m_service; }

    // The item's text; nothing when the item is missing or can't be read (locked, not UTF-8).
    std::optional<QString> get(const QString &key) const;

    // Stores `value` under `key`, changing an existing item in place.
    void set(const QString &value, const QString &key);

    // Removes the item; removing one that isn't there is not an error.
    void remove(const QString &key);

private:
    QString m_service;
};

} // namespace morvane

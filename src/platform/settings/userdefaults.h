#pragma once

#include <QSettings>
#include <QString>
#include <QVariant>

#include <optional>

namespace morvane {

// The user's stored settings (~/.config/Morvane/Morvane.conf). Keys are case-sensitive.
class UserDefaults {
public:
    static UserDefaults &standard();

    bool contains(const QString &key) const;
    // The stored value, or an invalid QVariant when the key was never written.
    QVariant object(const QString &key) const;
    // An invalid QVariant removes the entry.
    void setObject(const QVariant &value, const QString &key);
    void removeObject(const QString &key);

    // 0 when missing or not a number.
    qint64 integer(const QString &key) const;
    // Nothing when missing.
    std::optional<QString> string(const QString &key) const;
    void setInteger(qint64 value, const QString &key);

    // Forgets every stored setting (tests start from a fresh installation).
    void clear();

private:
    UserDefaults();
    mutable QSettings m_settings;
};

} // namespace morvane

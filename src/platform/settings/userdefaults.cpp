#include "platform/settings/userdefaults.h"

namespace morvane {

UserDefaults &UserDefaults::standard()
{
    static UserDefaults defaults;
    return defaults;
}

UserDefaults::UserDefaults()
    : m_settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Morvane"), QStringLiteral("Morvane"))
{
}

bool UserDefaults::contains(const QString &key) const
{
    return m_settings.contains(key);
}

QVariant UserDefaults::object(const QString &key) const
{
    return m_settings.value(key);
}

void UserDefaults::setObject(const QVariant &value, const QString &key)
{
    if (!value.isValid()) {
        removeObject(key);
        return;
    }
    m_settings.setValue(key, value);
}

void UserDefaults::removeObject(const QString &key)
{
    m_settings.remove(key);
}

qint64 UserDefaults::integer(const QString &key) const
{
    bool ok = false;
    const qint64 value = m_settings.value(key).toLongLong(&ok);
    return ok ? value : 0;
}

std::optional<QString> UserDefaults::string(const QString &key) const
{
    const QVariant value = m_settings.value(key);
    if (!value.isValid())
        return std::nullopt;
    return value.toString();
}

void UserDefaults::setInteger(qint64 value, const QString &key)
{
    m_settings.setValue(key, value);
}

void UserDefaults::clear()
{
    m_settings.clear();
    m_settings.sync();
}

} // namespace morvane

#include "platform/keychain/secretservicestore.h"

#include "platform/keychain/secretservicemodule.h"

namespace morvane {

SecretStore &SecretServiceStore::loaded()
{
    std::call_once(m_loading, [this] {
        m_store = loadSecretServiceStore();
        m_isLoaded = true;
    });
    return *m_store;
}

KeychainStatus SecretServiceStore::find(const QString &service, const QString &account, StoredSecret *found)
{
    // Once the module is in, it answers everything: the probe only saves loading it.
    if (!m_isLoaded && m_probe.certainlyAbsent(service, account))
        return keychainItemNotFound;
    return loaded().find(service, account, found);
}

KeychainStatus SecretServiceStore::findWithoutPrompt(const QString &service, const QString &account, StoredSecret *found)
{
    if (!m_isLoaded && m_probe.certainlyAbsent(service, account))
        return keychainItemNotFound;
    return loaded().findWithoutPrompt(service, account, found);
}

KeychainStatus SecretServiceStore::findByReference(const QByteArray &persistentReference, StoredSecret *found)
{
    return loaded().findByReference(persistentReference, found);
}

KeychainStatus SecretServiceStore::add(const QString &service, const QString &account, const QByteArray &data,
                                       QByteArray *persistentReference)
{
    return loaded().add(service, account, data, persistentReference);
}

KeychainStatus SecretServiceStore::update(const QString &service, const QString &account, const QByteArray &data)
{
    return loaded().update(service, account, data);
}

KeychainStatus SecretServiceStore::remove(const QString &service, const QString &account)
{
    return loaded().remove(service, account);
}

} // namespace morvane

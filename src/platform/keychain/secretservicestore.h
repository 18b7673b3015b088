#pragma once

#include "platform/keychain/secretserviceprobe.h"
#include "platform/keychain/secretstore.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace morvane {

// The store the keychain uses unless another is installed: the Secret Service through the
// libsecret module, loaded when an answer first needs it. Until then, a lookup of an item that
// certainly does not exist is answered by the probe alone, as every lookup of a first start is.
// Safe from any thread.
class SecretServiceStore : public SecretStore {
public:
    KeychainStatus find(const QString &service, const QString &account, StoredSecret *found) override;
    KeychainStatus findWithoutPrompt(const QString &service, const QString &account, StoredSecret *found) override;
    KeychainStatus findByReference(const QByteArray &persistentReference, StoredSecret *found) override;
    KeychainStatus add(const QString &service, const QString &account, const QByteArray &data,
                       QByteArray *persistentReference) override;
    KeychainStatus update(const QString &service, const QString &account, const QByteArray &data) override;
    KeychainStatus remove(const QString &service, const QString &account) override;

private:
    // The module's store, loaded on first use.
    SecretStore &loaded();

    SecretServiceProbe m_probe;
    std::once_flag m_loading;
    std::unique_ptr<SecretStore> m_store;
    std::atomic<bool> m_isLoaded = false;
};

} // namespace morvane

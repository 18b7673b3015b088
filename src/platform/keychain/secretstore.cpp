#include "platform/keychain/secretstore.h"

#include "platform/keychain/secretservicestore.h"

#include <mutex>

namespace morvane {

namespace {
// The store in use, made on first use by whichever thread asks first.
struct InstalledStore {
    std::mutex mutex;
    std::unique_ptr<SecretStore> store;
};

InstalledStore &installed()
{
    static InstalledStore installed;
    return installed;
}
} // namespace

std::unique_ptr<SecretStore> installSecretStore(std::unique_ptr<SecretStore> store)
{
    InstalledStore &current = installed();
    const std::lock_guard lock(current.mutex);
    std::swap(current.store, store);
    return store;
}

SecretStore &currentSecretStore()
{
    InstalledStore &current = installed();
    const std::lock_guard lock(current.mutex);
    if (!current.store)
        current.store = std::make_unique<SecretServiceStore>();
    return *current.store;
}

} // namespace morvane

#include "platform/keychain/secretstore.h"

#include "platform/keychain/libsecretstore.h"

namespace morvane {

namespace {
std::unique_ptr<SecretStore> &installedStore()
{
    static std::unique_ptr<SecretStore> store;
    return store;
}
} // namespace

std::unique_ptr<SecretStore> installSecretStore(std::unique_ptr<SecretStore> store)
{
    std::swap(installedStore(), store);
    return store;
}

SecretStore &currentSecretStore()
{
    std::unique_ptr<SecretStore> &store = installedStore();
    if (!store)
        store = std::make_unique<LibsecretStore>();
    return *store;
}

} // namespace morvane

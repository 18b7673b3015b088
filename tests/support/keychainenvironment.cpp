#include "keychainenvironment.h"

#include "testenvironment.h"

#include <memory>

namespace morvane::test {

namespace {
MemorySecretStore *installedStore = nullptr;

const bool registered = registerTestEnvironmentHook({
    [] {
        auto store = std::make_unique<MemorySecretStore>();
        installedStore = store.get();
        installSecretStore(std::move(store));
    },
    [] { installedStore->reset(); },
});
} // namespace

MemorySecretStore &memorySecretStore()
{
    return *installedStore;
}

} // namespace morvane::test

// The one entry point of the Secret Service module: the application loads the module (and with it
// libsecret and GIO) on first use of the keychain, away from the thread that makes the window.
#include "platform/keychain/secretservice/libsecretstore.h"
#include "platform/keychain/secretservicemodule.h"

#include <type_traits>

extern "C" __attribute__((visibility("default"))) morvane::SecretStore *morvane_make_secret_service_store()
{
    return new morvane::LibsecretStore;
}

static_assert(std::is_same_v<decltype(morvane_make_secret_service_store), morvane::MakeSecretServiceStore>);

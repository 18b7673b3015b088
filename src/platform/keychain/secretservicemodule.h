#pragma once

#include "platform/keychain/secretstore.h"

#include <QString>

#include <memory>

namespace morvane {

// What the module exports: a new Secret Service store, owned by the caller.
extern "C" {
using MakeSecretServiceStore = SecretStore *();
}
inline constexpr char makeSecretServiceStoreSymbol[] = "morvane_make_secret_service_store";

// The folder of this program's private libraries, found from the running executable's own folder:
// the build tree is laid out as the installed tree is, and an installed tree may have been moved.
QString privateLibraryDirectory();

// The Secret Service store, from the module in `directory` (the private library folder by default).
// libsecret and GIO come with the module, so a program that never touches the keychain, or touches
// it on another thread, never loads them on its way to the first window. When the module can't be
// loaded, the reason is printed and every operation answers keychainNotAvailable.
std::unique_ptr<SecretStore> loadSecretServiceStore(const QString &directory = privateLibraryDirectory());

} // namespace morvane

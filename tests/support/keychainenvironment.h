#pragma once

#include "platform/keychain/memorysecretstore.h"

namespace morvane::test {

// The in-memory keychain every test starts with, emptied (failures included) before each test.
MemorySecretStore &memorySecretStore();

} // namespace morvane::test

#pragma once

#include <chrono>

namespace morvane {

// How long the Secret Service store waits for the service. A healthy service answers within
// milliseconds; these only bound how long a stuck one can hold the caller (the UI thread) up.
struct SecretServiceLimits {
    // Opening the connection, which may first have to start the service.
    std::chrono::milliseconds open{1000};
    // Every later exchange with the service.
    std::chrono::milliseconds call{500};
    // A person answering the desktop's prompt to unlock the keyring or to give a new one a
    // password. The caller waits for the answer, as it would for the system keychain's own dialog.
    std::chrono::milliseconds prompt{60000};
    // After the service could not be reached in time, how long it is not asked again: every
    // operation meanwhile answers keychainNotAvailable at once.
    std::chrono::milliseconds retryAfter{30000};
};

} // namespace morvane

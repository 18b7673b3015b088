#pragma once

#include "app/instancelock.h"

#include <QString>

#include <chrono>
#include <optional>

namespace morvane {

// How a start of the application goes on: as the user's one instance, or by handing over to the
// instance that runs already. Made before anything else, so a start that hands over has touched
// nothing: no bus, no keychain, no window.
struct InstanceClaim {
    enum class Role {
        // This start is the user's one instance, holding the lock while it runs; without the lock
        // when the folder allows none (problem says why).
        First,
        // The running instance has brought its window to the front; this start ends here.
        HandedOver,
        // An instance holds the lock but did not answer within the patience given.
        Unanswered,
    };

    // Takes the lock at `address`, or asks its holder to come to the front and waits at most
    // `patience` for its answer. Of starts made at the same moment, exactly one is the first.
    static InstanceClaim make(const InstanceAddress &address, std::chrono::milliseconds patience);

    Role role;
    std::optional<InstanceLock> lock;
    QString problem;
};

} // namespace morvane

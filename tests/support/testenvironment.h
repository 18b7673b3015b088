#pragma once

#include <functional>

namespace morvane::test {

// Lets each area of the test support put its doubles in place without the test main knowing
// them: `install` runs once after the application object exists, `reset` before every test.
struct TestEnvironmentHook {
    std::function<void()> install;
    std::function<void()> reset;
};

bool registerTestEnvironmentHook(TestEnvironmentHook hook);

void installTestEnvironment();
void resetTestEnvironment();

} // namespace morvane::test

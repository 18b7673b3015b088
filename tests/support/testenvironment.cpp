#include "testenvironment.h"

#include <vector>

namespace morvane::test {

namespace {
std::vector<TestEnvironmentHook> &hooks()
{
    static std::vector<TestEnvironmentHook> registered;
    return registered;
}
} // namespace

bool registerTestEnvironmentHook(TestEnvironmentHook hook)
{
    hooks().push_back(std::move(hook));
    return true;
}

void installTestEnvironment()
{
    for (const auto &hook : hooks())
        if (hook.install)
            hook.install();
}

void resetTestEnvironment()
{
    for (const auto &hook : hooks())
        if (hook.reset)
            hook.reset();
}

} // namespace morvane::test

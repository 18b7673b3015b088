#include "testenvironment.h"

#include "platform/output/diagnostics.h"
#include "platform/settings/userdefaults.h"

namespace {
const bool registered = morvane::test::registerTestEnvironmentHook({
    nullptr,
    [] {
        morvane::UserDefaults::standard().clear();
        morvane::setDiagnosticsSink({});
    },
});
} // namespace

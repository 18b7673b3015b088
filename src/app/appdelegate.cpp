#include "app/appdelegate.h"

#include "platform/crashreporting/crashreporting.h"

namespace morvane {

void AppDelegate::applicationWillFinishLaunching()
{
    // Windows never group into tabs here: Qt has no automatic window tabbing to turn off.
    CrashReporting::configure();
}

} // namespace morvane

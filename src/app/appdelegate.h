#pragma once

namespace morvane {

// Receives the application's launch events.
class AppDelegate {
public:
    // Before any window opens: starts crash reporting.
    void applicationWillFinishLaunching();
};

} // namespace morvane

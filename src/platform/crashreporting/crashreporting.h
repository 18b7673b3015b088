#pragma once

#include "platform/crashreporting/crashreportingconfiguration.h"

namespace morvane {

// Starts crash reporting for the process: reports of fatal signals are written to the reports
// folder, and reports that earlier runs left there are sent to the endpoint. Call it on the main
// thread once the application object exists. Only the first call in a process does anything.
class CrashReporting {
public:
    // With the build settings and the application's data folder.
    static void configure();
    static void configure(const CrashReportingConfiguration &configuration);
};

} // namespace morvane

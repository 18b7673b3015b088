#pragma once

#include <QString>

namespace morvane {

// Writes a report when the process dies of a fatal signal (SIGSEGV, SIGABRT, SIGBUS, SIGFPE,
// SIGILL): the signal, the version, the time and the backtrace, into a new file in the reports
// folder. Then the process dies of that same signal, as it would have without the handler.
class CrashReportWriter {
public:
    // Creates the folder and installs the handlers for the process. Everything the handler needs
    // is prepared here, because the handler itself may only make async-signal-safe calls. The
    // alternate signal stack, which lets a stack overflow be reported, is the calling thread's.
    static void install(const QString &reportsDirectory, const QString &version);
};

} // namespace morvane

#pragma once

#include <QString>
#include <QUrl>

#include <chrono>

namespace morvane {

// Where crash reports are kept and where they are sent. The standard configuration comes from
// the build settings; tests point it at a folder of their own and a loopback endpoint.
struct CrashReportingConfiguration {
    QUrl endpoint; // empty: reports are kept on disk and not sent
    QString reportsDirectory;
    QString version;
    // An upload that sends or receives nothing for this long is given up until the next start.
    std::chrono::milliseconds uploadTimeout{std::chrono::seconds(30)};

    bool sendsReports() const { return !endpoint.isEmpty(); }

    static CrashReportingConfiguration standard();
};

} // namespace morvane

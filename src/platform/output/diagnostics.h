#pragma once

#include <QString>

#include <functional>

namespace morvane {

// Writes one diagnostic line to standard output. Every line the program prints goes through here.
void printLine(const QString &line);

// Redirects the lines to `sink` (tests capture them); an empty function restores standard output.
void setDiagnosticsSink(std::function<void(const QString &)> sink);

} // namespace morvane

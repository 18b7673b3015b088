#pragma once

#include <QString>

namespace morvane {

// The folder of the running program's executable, links resolved; empty when it cannot be told.
// The program's private files are found from here, in the build tree as once installed.
QString executableDirectory();

} // namespace morvane

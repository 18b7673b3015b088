#include "platform/machine/executabledirectory.h"

#include <climits>
#include <unistd.h>

namespace morvane {

QString executableDirectory()
{
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    if (length <= 0 || length == sizeof path)
        return {};
    const QString executable = QString::fromLocal8Bit(path, length);
    return executable.left(executable.lastIndexOf(u'/'));
}

} // namespace morvane

#include "platform/url/openurl.h"

#include <QDesktopServices>

namespace morvane {

bool openURL(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

} // namespace morvane

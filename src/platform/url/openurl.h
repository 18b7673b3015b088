#pragma once

#include <QUrl>

namespace morvane {

// Hands the address to the desktop: a web page opens in the user's browser, a mail link in the
// mail program. False when the desktop could not open it.
bool openURL(const QUrl &url);

} // namespace morvane

#pragma once

#include <QString>

namespace morvane {

// Texts that come from outside the application (the service, the keychain) are shown exactly as
// they are written. A label or an alert shows them with Qt::PlainText; these two cover the places
// that have no such setting.

// `text` as the title of a button or a menu item: an "&" in it is shown, and makes no shortcut.
QString plainTitle(const QString &text);

// `text` as a tooltip. A tooltip that looks like markup is read as markup, so this one is markup
// that says `text` literally, on as many lines as `text` has.
QString plainToolTip(const QString &text);

} // namespace morvane

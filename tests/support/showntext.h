#pragma once

#include <QString>

class QLabel;

namespace morvane::test {

// What a person reads on `label`: its text, with markup read the way the label itself reads it.
QString shownText(const QLabel *label);

} // namespace morvane::test

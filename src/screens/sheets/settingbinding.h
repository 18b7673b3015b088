#pragma once

#include "platform/settings/setting.h"

class QAbstractButton;

namespace morvane {

// Binds a checkable control to a stored setting both ways: the control shows the setting's value,
// also after a write made elsewhere, and each change the user makes is written to the setting.
void bindCheckable(QAbstractButton *control, const Setting<bool> &setting);

} // namespace morvane

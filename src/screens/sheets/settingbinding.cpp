#include "screens/sheets/settingbinding.h"

#include <QAbstractButton>
#include <QSignalBlocker>

namespace morvane {

void bindCheckable(QAbstractButton *control, const Setting<bool> &setting)
{
    control->setCheckable(true);
    setting.subscribe(control, [control](const bool &value) {
        // Showing a stored value is not a change the user made: it must not be written back.
        const QSignalBlocker blocker(control);
        control->setChecked(value);
    });
    QObject::connect(control, &QAbstractButton::toggled, control, [setting](bool checked) { setting.set(checked); });
}

} // namespace morvane

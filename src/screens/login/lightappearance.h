#pragma once

class QWidget;

namespace morvane {

// Shows `widget` and everything in it, the windows it opens included, in the light appearance,
// whatever the desktop's colour scheme.
void applyLightAppearance(QWidget *widget);

} // namespace morvane

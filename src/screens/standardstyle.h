#pragma once

#include <QColor>

namespace morvane {

// The named colours the screens use, in their light-appearance values.
namespace StandardColors {
inline const QColor white{255, 255, 255};
inline const QColor black{0, 0, 0};
inline const QColor gray{142, 142, 147};
inline const QColor blue{0, 122, 255};
// Secondary text and symbols: black at half strength.
inline const QColor secondary{0, 0, 0, 128};
} // namespace StandardColors

// Spacing and padding where a screen leaves them to the platform.
namespace StandardMetrics {
inline constexpr int spacing = 8;
inline constexpr int padding = 12;
} // namespace StandardMetrics

} // namespace morvane

#include "screens/login/lightappearance.h"

#include "screens/standardstyle.h"

#include <QPalette>
#include <QWidget>

namespace morvane {

namespace {

QPalette lightPalette()
{
    const QColor window(236, 236, 236);
    QPalette palette(window);
    palette.setColor(QPalette::WindowText, StandardColors::black);
    palette.setColor(QPalette::Base, StandardColors::white);
    palette.setColor(QPalette::AlternateBase, QColor(245, 245, 245));
    palette.setColor(QPalette::Text, StandardColors::black);
    palette.setColor(QPalette::PlaceholderText, QColor(0, 0, 0, 64));
    palette.setColor(QPalette::Button, window);
    palette.setColor(QPalette::ButtonText, StandardColors::black);
    palette.setColor(QPalette::Highlight, StandardColors::blue);
    palette.setColor(QPalette::HighlightedText, StandardColors::white);
    palette.setColor(QPalette::ToolTipBase, StandardColors::white);
    palette.setColor(QPalette::ToolTipText, StandardColors::black);
    palette.setColor(QPalette::Link, StandardColors::blue);
    palette.setColor(QPalette::Disabled, QPalette::Text, StandardColors::gray);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, StandardColors::gray);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, StandardColors::gray);
    return palette;
}

} // namespace

void applyLightAppearance(QWidget *widget)
{
    widget->setAttribute(Qt::WA_WindowPropagation);
    widget->setPalette(lightPalette());
    widget->setAutoFillBackground(true);
}

} // namespace morvane

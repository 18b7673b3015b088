#include "platform/window/zoombuttonguard.h"

#include "platform/window/windows.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace morvane {

ZoomButtonGuard::ZoomButtonGuard(QObject *parent) : QObject(parent)
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        disableZoomButton(widget);
    qApp->installEventFilter(this);
}

ZoomButtonGuard::~ZoomButtonGuard()
{
    qApp->removeEventFilter(this);
}

bool ZoomButtonGuard::eventFilter(QObject *watched, QEvent *event)
{
    // The show event arrives before the window reaches the screen, so it never appears with the button.
    if (event->type() == QEvent::Show || event->type() == QEvent::WindowStateChange) {
        if (auto *widget = qobject_cast<QWidget *>(watched); widget && widget->isWindow())
            disableZoomButton(widget);
    }
    return QObject::eventFilter(watched, event);
}

} // namespace morvane

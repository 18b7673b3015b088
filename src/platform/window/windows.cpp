#include "platform/window/windows.h"

#include <QApplication>
#include <QHash>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace morvane {

namespace {

bool isApplicationWindow(const QWidget *widget)
{
    switch (widget->windowType()) {
    case Qt::Popup:
    case Qt::ToolTip:
    case Qt::Desktop:
    case Qt::SplashScreen:
        return false;
    default:
        return widget->isWindow();
    }
}

bool isOrdinaryWindow(const QWidget *widget)
{
    return widget && widget->windowType() == Qt::Window;
}

// The height of a menu bar drawn inside the window, which a global menu bar does not take.
int inWindowMenuBarHeight(const QWidget *window)
{
    const auto *mainWindow = qobject_cast<const QMainWindow *>(window);
    if (!mainWindow || !mainWindow->menuWidget() || mainWindow->menuWidget()->isHidden())
        return 0;
    const auto *menuBar = qobject_cast<const QMenuBar *>(mainWindow->menuWidget());
    if (menuBar && menuBar->isNativeMenuBar())
        return 0;
    return mainWindow->menuWidget()->sizeHint().height();
}

QSize decorationSize(const QWidget *window)
{
    return window->frameGeometry().size() - window->size();
}

} // namespace

QList<QWidget *> applicationWindows()
{
    QHash<const QWindow *, QWidget *> widgetOfWindow;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (isApplicationWindow(widget) && widget->windowHandle())
            widgetOfWindow.insert(widget->windowHandle(), widget);

    QList<QWidget *> windows;
    for (const QWindow *window : QGuiApplication::topLevelWindows())
        if (QWidget *widget = widgetOfWindow.value(window))
            windows.append(widget);
    return windows;
}

QWidget *mainWindow()
{
    if (QWidget *active = QApplication::activeWindow(); isOrdinaryWindow(active))
        return active;
    const QList<QWidget *> windows = applicationWindows();
    const auto visibleOrdinary = std::find_if(windows.cbegin(), windows.cend(), [](const QWidget *window) {
        return isOrdinaryWindow(window) && window->isVisible();
    });
    return visibleOrdinary == windows.cend() ? nullptr : *visibleOrdinary;
}

QSize contentSize(const QWidget *window)
{
    return window->size() - QSize(0, inWindowMenuBarHeight(window));
}

void setContentSize(QWidget *window, QSize size)
{
    window->setFixedSize(size + QSize(0, inWindowMenuBarHeight(window)));
}

void setFrameKeepingBottomLeft(QWidget *window, QSize size)
{
    const QRect frame = window->frameGeometry();
    window->setFixedSize(size - decorationSize(window));
    // Until the desktop has framed a new window, Qt takes the frame for the window itself: moving
    // it to where it already is would then shift it by the title bar.
    if (frame.size() == size)
        return;
    // Qt measures from the top-left corner, so the top edge moves by as much as the height changes.
    QPoint topLeft(frame.left(), frame.top() + frame.height() - size.height());
    // A window grown upwards past the top of the screen would lose its title bar, and with it
    // the way to move it back: it grows downwards from there instead.
    if (const QScreen *screen = window->screen())
        topLeft.setY(std::max(topLeft.y(), screen->availableGeometry().top()));
    window->move(topLeft);
}

void setContentSizeKeepingBottomLeft(QWidget *window, QSize size)
{
    setFrameKeepingBottomLeft(window, size + QSize(0, inWindowMenuBarHeight(window)) + decorationSize(window));
}

void disableZoomButton(QWidget *window)
{
    if (!isApplicationWindow(window))
        return;
    // Without CustomizeWindowHint the desktop shows its own choice of buttons, maximise included.
    const Qt::WindowFlags flags =
        (window->windowFlags() | Qt::CustomizeWindowHint) & ~Qt::WindowMaximizeButtonHint;
    if (flags != window->windowFlags()) {
        // setWindowFlags() would hide a shown window; this changes the hints in place instead.
        window->overrideWindowFlags(flags);
        if (QWindow *handle = window->windowHandle())
            handle->setFlags(flags);
    }
    if (window->windowState() & Qt::WindowMaximized)
        window->setWindowState(window->windowState() & ~Qt::WindowMaximized);
}

void bringToFront(QWidget *window)
{
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace morvane

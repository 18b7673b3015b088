#pragma once

#include <QList>
#include <QSize>

class QWidget;

namespace morvane {

// The application's windows (dialogs and tool windows included, menus and tooltips not), in the
// order they were first created on screen.
QList<QWidget *> applicationWindows();

// The window the user works in: the active ordinary window (not a dialog or tool window), else,
// while the application is in the background or the desktop has not activated it yet, the first
// visible ordinary window. Null when there is none.
QWidget *mainWindow();

// The size of what the window shows, without its title bar and without a menu bar that sits
// inside the window (on the desktops where the menu bar is global, nothing is taken off).
QSize contentSize(const QWidget *window);

// The sizing functions below fix the window at the size they give it, until it is given
// another: the user cannot drag it larger or smaller, and a desktop that ignores the missing
// maximise button cannot grow it either.
void setContentSize(QWidget *window, QSize size);

// Gives the whole window, title bar included, the size `size` while its lower-left corner stays
// where it is on the screen; but its top edge never goes above the top of the screen. A window
// that has that size already stays where it is.
void setFrameKeepingBottomLeft(QWidget *window, QSize size);

// The same for the size of what the window shows, as contentSize() measures it.
void setContentSizeKeepingBottomLeft(QWidget *window, QSize size);

// Takes the maximise button off the window and undoes a maximised state. Changing window flags
// does not undo this by itself: see ZoomButtonGuard.
void disableZoomButton(QWidget *window);

// Shows the window in front of the others, out of its minimised state, and asks the desktop to
// make it the active one.
void bringToFront(QWidget *window);

} // namespace morvane

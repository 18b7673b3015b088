#pragma once

#include "app/appdelegate.h"
#include "platform/updater/standardupdatercontroller.h"
#include "platform/window/zoombuttonguard.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QDialog;
class QMainWindow;
class QMenuBar;

namespace morvane {

class AboutPanel;
class ContentView;

// The application: its delegate, its updater, the main window with the root view and the menu
// bar, and the settings window. Needs the QApplication to exist; lives until the process ends.
class MorvaneApp : public QObject {
    Q_OBJECT
public:
    // Sets up the delegate and starts the updater; no window is open yet.
    explicit MorvaneApp(QObject *parent = nullptr);
    ~MorvaneApp() override;

    // The process: the application object, this application, its event loop.
    static int main(int argc, char **argv);

    // Finishes launching: the delegate's turn, then the main window opens with its content at
    // 800 x 500 below the menu bar.
    void launch();

    QMainWindow *window() const { return m_window.get(); }
    ContentView *contentView() const { return m_contentView; }
    // Nothing until the person first opens it.
    QDialog *settingsWindow() const { return m_settingsWindow; }

private:
    void makeMenus(QMenuBar *menuBar);
    void showAboutPanel();
    void showSettingsWindow();

    AppDelegate m_appDelegate;
    StandardUpdaterController m_updaterController;
    ZoomButtonGuard m_zoomButtonGuard;
    std::unique_ptr<QMainWindow> m_window;
    ContentView *m_contentView = nullptr;
    QDialog *m_settingsWindow = nullptr;
    QPointer<AboutPanel> m_aboutPanel;
};

} // namespace morvane

#include "app/morvaneapp.h"

#include "app/aboutpanel.h"
#include "app/activationlistener.h"
#include "app/checkforupdatesview.h"
#include "app/instanceclaim.h"
#include "app/updatersettingsview.h"
#include "platform/keychain/keychainviewupdater.h"
#include "platform/keychain/secretservicestore.h"
#include "platform/output/diagnostics.h"
#include "platform/vpn/systemvpnservice.h"
#include "platform/window/windows.h"
#include "screens/contentview.h"
#include "screens/contentviewmodel.h"
#include "service/preferences.h"

#include <QApplication>
#include <QUrl>
#include <QDialog>
#include <QFontDatabase>
#include <QMainWindow>
#include <QMenuBar>
#include <QShortcut>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>

#include <future>

namespace morvane {

namespace {

constexpr QSize firstWindowContentSize(800, 500);

// How long a second start waits for the running instance to bring its window to the front: it
// answers from its event loop, which is busy for a moment while it starts.
constexpr std::chrono::seconds handOverPatience(10);

// The user's one instance, or the answer of the one that runs already. The instance holds the
// tunnel's secret agent and controller, which must not exist twice: the check comes first.
InstanceClaim claimInstance()
{
    const QString runtimeFolder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtimeFolder.isEmpty())
        return {InstanceClaim::Role::First, std::nullopt,
                QStringLiteral("No private runtime folder: another running instance cannot be found.")};
    return InstanceClaim::make(InstanceAddress(runtimeFolder, QStringLiteral(MORVANE_BUNDLE_ID)), handOverPatience);
}

} // namespace

MorvaneApp::MorvaneApp(QObject *parent) : QObject(parent), m_updaterController(true) {}

MorvaneApp::~MorvaneApp() = default;

int MorvaneApp::main(int argc, char **argv)
{
    // Named before anything stores a setting, so the settings file is ~/.config/Morvane/Morvane.conf.
    QApplication::setOrganizationName(QStringLiteral("Morvane"));
    QApplication::setApplicationName(QStringLiteral("Morvane"));
    QApplication::setApplicationVersion(QStringLiteral(MORVANE_VERSION));
    QApplication::setDesktopFileName(QStringLiteral(MORVANE_BUNDLE_ID));
    InstanceClaim instance = claimInstance();
    switch (instance.role) {
    case InstanceClaim::Role::HandedOver:
        return 0;
    case InstanceClaim::Role::Unanswered:
        printLine(QStringLiteral("%1 is already running but does not answer.").arg(QApplication::applicationName()));
        return 1;
    case InstanceClaim::Role::First:
        if (!instance.problem.isEmpty())
            printLine(instance.problem);
        break;
    }
    // The keychain's items are read from a view of them in memory, which the Secret Service's
    // signals keep in step. Which screen comes first takes a few round trips to fill it: they go on
    // while the application object, the window and its menus are made, and the items a region
    // load and a connect read follow on a thread of the view's.
    std::unique_ptr<KeychainView> keychain = Preferences::makeKeychainView(std::make_unique<SecretServiceStore>());
    KeychainView &keychainView = *keychain;
    installSecretStore(std::move(keychain));
    ContentViewModel::prefetchInitialState([&keychainView] { Preferences::prefetchTunnelItems(keychainView); });
    QApplication application(argc, argv);
    // The font database fills on another thread while the window and its menus are made: the login
    // form's first text field would otherwise wait for it. Done before the application object goes.
    const std::future<void> fontDatabase = std::async(std::launch::async, [] { QFontDatabase::families(); });
    SystemVPNService::install(QUrl(QStringLiteral(MORVANE_API_BASE)).host());
    MorvaneApp app;
    app.launch();
    ActivationListener laterStarts(instance.lock ? instance.lock->takeListeningSocket() : -1);
    connect(&laterStarts, &ActivationListener::activationRequested, &app, [&app] { bringToFront(app.window()); });
    // Once the window is up: following the signals takes a connection to the session bus.
    QTimer::singleShot(0, &app, [&] { new KeychainViewUpdater(keychainView, QDBusConnection::sessionBus(), &app); });
    return application.exec();
}

void MorvaneApp::launch()
{
    m_appDelegate.applicationWillFinishLaunching();

    // The menu bar stays in the window, whatever the desktop offers: the window's sizes count it.
    // Asking the desktop would also cost a round trip to the session bus before the first window.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    m_window = std::make_unique<QMainWindow>();
    m_window->setObjectName(QStringLiteral("mainWindow"));
    makeMenus(m_window->menuBar());

    // Last, as it waits for the keychain's answer on the first screen.
    m_contentView = new ContentView;
    m_window->setCentralWidget(m_contentView);

    // Sized before it is first shown, so it never jumps; the login screen asks for the same size.
    setContentSize(m_window.get(), firstWindowContentSize);
    m_window->show();
}

void MorvaneApp::makeMenus(QMenuBar *menuBar)
{
    // One window only: no menu item opens another. The menu and its items have their letters
    // (Alt and the letter), and F10 opens the menu, as it does in other desktop applications.
    QMenu *applicationMenu = menuBar->addMenu(u'&' + QApplication::applicationName());
    applicationMenu->setObjectName(QStringLiteral("applicationMenu"));
    auto *openMenu = new QShortcut(QKeySequence(Qt::Key_F10), menuBar);
    connect(openMenu, &QShortcut::activated, menuBar,
            [menuBar, applicationMenu] { menuBar->setActiveAction(applicationMenu->menuAction()); });

    QAction *about = applicationMenu->addAction(tr("&About %1").arg(QApplication::applicationName()));
    about->setObjectName(QStringLiteral("aboutAction"));
    about->setMenuRole(QAction::AboutRole);
    connect(about, &QAction::triggered, this, &MorvaneApp::showAboutPanel);

    applicationMenu->addAction(new CheckForUpdatesView(m_updaterController.updater(), applicationMenu));
    applicationMenu->addSeparator();

    QAction *settings = applicationMenu->addAction(tr("&Settings\u2026"));
    settings->setObjectName(QStringLiteral("settingsAction"));
    settings->setMenuRole(QAction::PreferencesRole);
    settings->setShortcut(QKeySequence::Preferences);
    connect(settings, &QAction::triggered, this, &MorvaneApp::showSettingsWindow);
    applicationMenu->addSeparator();

    QAction *quit = applicationMenu->addAction(tr("&Quit %1").arg(QApplication::applicationName()));
    quit->setObjectName(QStringLiteral("quitAction"));
    quit->setMenuRole(QAction::QuitRole);
    quit->setShortcut(QKeySequence::Quit);
    connect(quit, &QAction::triggered, qApp, &QApplication::quit);
}

void MorvaneApp::showAboutPanel()
{
    if (!m_aboutPanel)
        m_aboutPanel = new AboutPanel(m_window.get());
    m_aboutPanel->show();
    m_aboutPanel->raise();
    m_aboutPanel->activateWindow();
}

void MorvaneApp::showSettingsWindow()
{
    // Made when first asked for, not on the way to the first window.
    if (!m_settingsWindow) {
        // A window of the main window's: centred on it, kept above it, without a taskbar entry of
        // its own, and gone with it.
        m_settingsWindow = new QDialog(m_window.get());
        m_settingsWindow->setObjectName(QStringLiteral("settingsWindow"));
        m_settingsWindow->setWindowTitle(tr("Settings"));
        auto *settingsLayout = new QVBoxLayout(m_settingsWindow);
        // As large as its content, and no larger: nothing for a maximise to grow.
        settingsLayout->setSizeConstraint(QLayout::SetFixedSize);
        settingsLayout->addWidget(new UpdaterSettingsView(m_updaterController.updater()));
    }
    m_settingsWindow->show();
    m_settingsWindow->raise();
    m_settingsWindow->activateWindow();
}

} // namespace morvane

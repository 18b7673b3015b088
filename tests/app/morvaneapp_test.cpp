/*
 * Launches MorvaneApp before each test and checks its windows as a user meets them. It covers the
 * main window's size and steadiness, the application menu's order and keyboard access, the about
 * panel, and the settings window's parent and lifetime. It also checks that no window can be
 * maximised. Windows and actions are found by objectName, so renaming an object makes these
 * lookups return null. Waits use qWaitFor wherever the window system answers later than the call
 * that asked.
 */
#include "app/morvaneapp.h"
#include "platform/window/windows.h"
#include "screens/contentview.h"
#include "screens/login/loginview.h"

#include "../screens/screentesting.h"
#include "updatertestsupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

using namespace morvane;
using morvane::test::finishQueuedBlocks;

namespace {

// True when the window asks for the maximise button, or when it lacks CustomizeWindowHint, in
// which case Qt keeps the platform's default title bar buttons.
bool hasWorkingMaximiseButton(const QWidget *window)
{
    return window->windowFlags().testFlag(Qt::WindowMaximizeButtonHint) ||
           !window->windowFlags().testFlag(Qt::CustomizeWindowHint);
}

class MorvaneAppTest : public testing::Test {
protected:
    // Each test starts from a freshly launched app, because the fixture and its app member are
    // rebuilt for every test.
    void SetUp() override { app.launch(); }

    // Looked up under the menu bar by name; it is null if absent, which the menu order test
    // asserts against.
    QMenu *applicationMenu() { return app.window()->menuBar()->findChild<QMenu *>(QStringLiteral("applicationMenu")); }
    QAction *action(const QString &name) { return app.window()->findChild<QAction *>(name); }

    MorvaneApp app;
};

TEST_F(MorvaneAppTest, TheWindowOpensWithTheLoginScreenAt800By500AndNeitherMovesNorResizesAfterwards)
{
    ASSERT_TRUE(app.window()->isVisible());
    EXPECT_EQ(app.window()->centralWidget(), app.contentView());
    ASSERT_TRUE(qobject_cast<LoginView *>(app.contentView()->screen()));
    EXPECT_EQ(contentSize(app.window()), QSize(800, 500)) << "sized before it was first shown";
    // Recorded after the first show, so any later move or resize shows up as a different frame.
    const QRect frame = app.window()->frameGeometry();

    ASSERT_TRUE(finishQueuedBlocks()) << "the login screen has sized the window too";
    // An unchanged frame after the queued work means the window neither moved nor resized.
    EXPECT_EQ(app.window()->frameGeometry(), frame);
    EXPECT_TRUE(QTest::qWaitFor([&] { return app.contentView()->size() == QSize(800, 500); }, 5000))
        << "the menu bar is not part of the content";
}

TEST_F(MorvaneAppTest, CheckForUpdatesStandsDirectlyBelowTheAboutItem)
{
    ASSERT_TRUE(applicationMenu());
    const QList<QAction *> items = applicationMenu()->actions();
    // indexOf gives -1 when the about action is not in the menu, and the next assertion stops the
    // test before at() could read out of range.
    const qsizetype about = items.indexOf(action(QStringLiteral("aboutAction")));
    ASSERT_GE(about, 0);
    ASSERT_LT(about + 1, items.size());
    EXPECT_EQ(items.at(about + 1)->objectName(), QStringLiteral("checkForUpdatesAction"));
    EXPECT_EQ(items.at(about + 1)->text(), QStringLiteral("Check for Updates\u2026"));
}

struct MenuKey {
    const char *name;
    // The key and modifiers that should open the application menu: F10 alone, or Alt with M.
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

void PrintTo(const MenuKey &key, std::ostream *out)
{
    *out << key.name;
}

class MenuKeyboardAccess : public MorvaneAppTest, public testing::WithParamInterface<MenuKey> {};

TEST_P(MenuKeyboardAccess, OpensTheApplicationMenuWhoseItemsHaveTheirOwnLetters)
{
    // The key press is sent only after the window system reports the window active.
    app.window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(app.window()));

    QTest::keyClick(app.window(), GetParam().key, GetParam().modifiers);
    ASSERT_TRUE(QTest::qWaitFor([this] { return applicationMenu()->isVisible(); }, 5000));
    // S is the settings item's own letter; choosing it opens the settings window and closes the
    // menu.
    QTest::keyClick(applicationMenu(), Qt::Key_S);
    EXPECT_TRUE(QTest::qWaitFor([this] { return app.settingsWindow()->isVisible(); }, 5000));
    EXPECT_FALSE(applicationMenu()->isVisible());
}

INSTANTIATE_TEST_SUITE_P(MorvaneAppTest, MenuKeyboardAccess,
                         testing::Values(MenuKey{"F10", Qt::Key_F10, Qt::NoModifier},
                                         MenuKey{"AltM", Qt::Key_M, Qt::AltModifier}),
                         [](const testing::TestParamInfo<MenuKey> &info) { return std::string(info.param.name); });

TEST_F(MorvaneAppTest, TheAboutPanelShowsTheApplicationAndLeavesItsTitleRoomInTheTitleBar)
{
    action(QStringLiteral("aboutAction"))->trigger();
    QWidget *panel = test::visibleWindow(QStringLiteral("aboutPanel"));
    ASSERT_TRUE(panel && QTest::qWaitForWindowExposed(panel));
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("About Morvane"));
    QStringList texts;
    for (const QLabel *label : panel->findChildren<QLabel *>())
        texts << label->text();
    // On failure, all label texts are printed joined by | to show what the panel holds.
    EXPECT_TRUE(texts.contains(QStringLiteral("Version %1").arg(QCoreApplication::applicationVersion()))) << texts.join(u'|').toStdString();

    // Desktops draw the title in bold beside the window's icon and its buttons.
    QFont titleFont = panel->font();
    titleFont.setBold(true);
    // The title bar height measures the room for the icon and buttons. For example, a 120 px bold
    // title with a 24 px title bar needs a panel at least 216 px wide.
    const int button = panel->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, panel);
    EXPECT_GE(panel->width(), QFontMetrics(titleFont).horizontalAdvance(panel->windowTitle()) + 4 * button);

    // Clicking OK must close the panel.
    QTest::mouseClick(panel->findChild<QAbstractButton *>(QStringLiteral("aboutOkButton")), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([] { return !test::visibleWindow(QStringLiteral("aboutPanel")); }, 5000));
}

TEST_F(MorvaneAppTest, TheSettingsWindowHoldsTheUpdaterSettings)
{
    action(QStringLiteral("settingsAction"))->trigger();
    ASSERT_TRUE(app.settingsWindow()->isVisible());
    EXPECT_TRUE(app.settingsWindow()->findChild<QWidget *>(QStringLiteral("updaterSettingsView")));
}

TEST_F(MorvaneAppTest, TheSettingsWindowBelongsToTheMainWindowAndGoesWithIt)
{
    action(QStringLiteral("settingsAction"))->trigger();
    QDialog *settings = app.settingsWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(settings));
    EXPECT_EQ(settings->windowHandle()->transientParent(), app.window()->windowHandle())
        << "kept above the main window, without a taskbar entry of its own";
    // Centred on the main window, allowing 2 px of rounding in the summed x and y offsets.
    EXPECT_LE((settings->frameGeometry().center() - app.window()->frameGeometry().center()).manhattanLength(), 2);

    // Closing the main window ends the application's event loop; a window of its own would keep it running.
    QTimer bound;
    // A 5 s single-shot exit with code 1 ends the loop if closing the main window does not.
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    bound.start(5000);
    // Posted with a zero delay, so the close runs inside exec() below; exec() returns 0 when the
    // loop quits after the close and 1 when the bound fires.
    QTimer::singleShot(0, app.window(), &QWidget::close);
    EXPECT_EQ(QCoreApplication::exec(), 0) << "the settings window alone does not keep the application open";
}

TEST_F(MorvaneAppTest, NoWindowOfTheApplicationCanBeMaximised)
{
    action(QStringLiteral("settingsAction"))->trigger();
    action(QStringLiteral("aboutAction"))->trigger();
    QWidget *aboutPanel = test::visibleWindow(QStringLiteral("aboutPanel"));
    ASSERT_TRUE(aboutPanel);

    // Cast to QWidget so all three elements share one type in the braced list.
    for (QWidget *window : {static_cast<QWidget *>(app.window()), static_cast<QWidget *>(app.settingsWindow()), aboutPanel}) {
        SCOPED_TRACE(window->objectName().toStdString());
        EXPECT_FALSE(hasWorkingMaximiseButton(window));

        // Both ways of asking for the maximised state are tried, and the window must stay shown
        // and unmaximised after each.
        window->showMaximized();
        EXPECT_TRUE(window->isVisible());
        EXPECT_FALSE(window->isMaximized());
        window->setWindowState(Qt::WindowMaximized);
        EXPECT_FALSE(window->isMaximized());

        // New flags hide the window; it loses the button again when it is shown.
        window->setWindowFlags(window->windowFlags() | Qt::WindowMaximizeButtonHint);
        window->show();
        EXPECT_TRUE(window->isVisible());
        EXPECT_FALSE(hasWorkingMaximiseButton(window));
        ASSERT_TRUE(window->windowHandle());
        // The native window's flags must lack the button as well as the widget's own flags.
        EXPECT_FALSE(window->windowHandle()->flags().testFlag(Qt::WindowMaximizeButtonHint));
    }

    // Resizing the main window and showing it again must not bring the maximise button back.
    app.window()->resize(900, 700);
    app.window()->hide();
    app.window()->show();
    EXPECT_FALSE(hasWorkingMaximiseButton(app.window()));
}

} // namespace

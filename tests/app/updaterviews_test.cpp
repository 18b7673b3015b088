/*
 * Tests the updater's interface pieces against an Updater whose appcast address points at a
 * LoopbackService. CheckForUpdatesViewModel mirrors the updater's canCheckForUpdates, and
 * CheckForUpdatesView is a menu action enabled by its own model. UpdaterSettingsView holds two
 * check boxes that write the updater's automatic check and download settings. Signal spies record
 * every write, so tests check both the values written and that nothing is written where it should
 * not be. Calling start() on the updater is what first lets a check begin.
 */
#include "app/checkforupdatesview.h"
#include "app/checkforupdatesviewmodel.h"
#include "app/updatersettingsview.h"
#include "platform/updater/updater.h"

#include "loopbackservice.h"
#include "updatertestsupport.h"

#include <QCheckBox>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace morvane;
using morvane::test::LoopbackService;
using morvane::test::ScriptedReply;
using morvane::test::visibleWindow;

namespace {

// Collects the first argument of each recorded emission as a bool, in emission order.
QList<bool> values(const QSignalSpy &spy)
{
    QList<bool> written;
    for (const QList<QVariant> &arguments : spy)
        written.append(arguments.at(0).toBool());
    return written;
}

class UpdaterViews : public testing::Test {
protected:
    // Declared first so the updater, and its connections, go before the server.
    LoopbackService feed;
    // Built after feed, because members are built in declaration order, so feed.url() is ready; it
    // points the updater's appcast at the loopback server.
    Updater updater{test::testUpdaterConfiguration(feed.url(QStringLiteral("appcast.xml")))};
};

TEST_F(UpdaterViews, TheModelTakesTheUpdatersValueAtOnceAndFollowsIt)
{
    CheckForUpdatesViewModel beforeStart(updater);
    // Before start() no check can begin.
    EXPECT_FALSE(beforeStart.canCheckForUpdates());

    QSignalSpy published(&beforeStart, &CheckForUpdatesViewModel::canCheckForUpdatesChanged);
    QSignalSpy changed(&beforeStart, &CheckForUpdatesViewModel::changed);
    updater.start();
    // start() makes the model publish true exactly once, through both its property signal and its
    // general changed signal.
    EXPECT_EQ(values(published), QList<bool>{true});
    EXPECT_EQ(changed.size(), 1);

    // A model made after start() reads the current value when it is constructed, without waiting
    // for a signal.
    CheckForUpdatesViewModel afterStart(updater);
    EXPECT_TRUE(afterStart.canCheckForUpdates());
}

TEST_F(UpdaterViews, EveryWriteOfTheModelIsPublishedEvenWhenUnchanged)
{
    CheckForUpdatesViewModel model(updater);
    QSignalSpy published(&model, &CheckForUpdatesViewModel::canCheckForUpdatesChanged);
    QSignalSpy changed(&model, &CheckForUpdatesViewModel::changed);
    // Writing the same false twice publishes twice, because the setter emits without comparing
    // with the old value.
    model.setCanCheckForUpdates(false);
    model.setCanCheckForUpdates(false);
    EXPECT_EQ(values(published), (QList<bool>{false, false}));
    EXPECT_EQ(changed.size(), 2);
}

TEST_F(UpdaterViews, TheMenuItemIsEnabledExactlyWhileACheckCanStart)
{
    // A silent reply keeps the check running until it times out, which leaves time to see the item
    // disabled.
    feed.setReply("/appcast.xml", ScriptedReply::silence());
    QMenu menu;
    // The menu is the parent, so it owns and deletes the item.
    auto *item = new CheckForUpdatesView(updater, &menu);
    menu.addAction(item);
    EXPECT_EQ(item->text(), QStringLiteral("Check for Updates\u2026"));
    EXPECT_FALSE(item->isEnabled()) << "the updater has not started";

    updater.start();
    EXPECT_TRUE(item->isEnabled());

    item->trigger();
    // Waits until the server has received the appcast request, so the check is known to be
    // running.
    ASSERT_TRUE(feed.waitForRequests(1));
    EXPECT_FALSE(item->isEnabled()) << "a check is running";
    EXPECT_FALSE(updater.canCheckForUpdates());
    ASSERT_TRUE(visibleWindow(QStringLiteral("updaterCheckingDialog")));
    item->trigger(); // a disabled item does nothing
    // Still one request, which shows the second trigger did not start a check.
    EXPECT_EQ(feed.requestCount(), 1);

    // The silent server makes the check time out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return item->isEnabled(); }, 5000));
    EXPECT_TRUE(visibleWindow(QStringLiteral("updaterFailureDialog")));
}

TEST_F(UpdaterViews, EachMenuItemHasAModelOfItsOwn)
{
    updater.start();
    CheckForUpdatesView first(updater);
    CheckForUpdatesView second(updater);
    // Different model addresses show that each view makes its own model.
    EXPECT_NE(&first.checkForUpdatesViewModel(), &second.checkForUpdatesViewModel());
    // A view made after start() is enabled at once.
    EXPECT_TRUE(second.isEnabled());
}

class UpdaterSettingsViewTest : public UpdaterViews {
protected:
    QCheckBox *checksToggle(QWidget &view)
    {
        // Found by objectName; null if the view names its box differently.
        return view.findChild<QCheckBox *>(QStringLiteral("automaticallyCheckForUpdatesToggle"));
    }
    QCheckBox *downloadsToggle(QWidget &view)
    {
        return view.findChild<QCheckBox *>(QStringLiteral("automaticallyDownloadUpdatesToggle"));
    }
};

TEST_F(UpdaterSettingsViewTest, ShowsTheUpdatersSettingsWhenMade)
{
    // Set before the spies are attached, so the spies see only writes made by the view.
    updater.setAutomaticallyChecksForUpdates(false);
    updater.setAutomaticallyDownloadsUpdates(true);
    QSignalSpy checksWritten(&updater, &Updater::automaticallyChecksForUpdatesChanged);
    QSignalSpy downloadsWritten(&updater, &Updater::automaticallyDownloadsUpdatesChanged);

    UpdaterSettingsView view(updater);
    view.show();
    ASSERT_TRUE(checksToggle(view) && downloadsToggle(view));
    EXPECT_EQ(checksToggle(view)->text(), QStringLiteral("Automatically check for updates"));
    EXPECT_EQ(downloadsToggle(view)->text(), QStringLiteral("Automatically download updates"));
    EXPECT_FALSE(checksToggle(view)->isChecked());
    EXPECT_TRUE(downloadsToggle(view)->isChecked()) << "greyed out, but keeps its check mark";
    // Downloads are greyed out while automatic checks are off.
    EXPECT_FALSE(downloadsToggle(view)->isEnabled());
    EXPECT_TRUE(checksWritten.isEmpty() && downloadsWritten.isEmpty()) << "nothing is written at construction";
    // MORVANE_TEST_TMP is joined to the file name at compile time; the picture is saved for
    // viewing, not compared.
    view.grab().save(QStringLiteral(MORVANE_TEST_TMP "/updater-settings-view.png"));
}

TEST_F(UpdaterSettingsViewTest, SwitchingChecksOffAndOnWritesFalseThenTrueAndLeavesDownloads)
{
    updater.setAutomaticallyDownloadsUpdates(true);
    UpdaterSettingsView view(updater);
    view.show();
    QSignalSpy checksWritten(&updater, &Updater::automaticallyChecksForUpdatesChanged);
    QSignalSpy downloadsWritten(&updater, &Updater::automaticallyDownloadsUpdatesChanged);

    // The updater has automatic checks on here, so the first click writes false and the second
    // writes true.
    QTest::mouseClick(checksToggle(view), Qt::LeftButton);
    // While checks are off, the downloads box is greyed out but keeps its check mark.
    EXPECT_FALSE(downloadsToggle(view)->isEnabled());
    EXPECT_TRUE(downloadsToggle(view)->isChecked());
    QTest::mouseClick(checksToggle(view), Qt::LeftButton);

    EXPECT_EQ(values(checksWritten), (QList<bool>{false, true}));
    // Neither click touches the download setting.
    EXPECT_TRUE(downloadsWritten.isEmpty());
    EXPECT_TRUE(downloadsToggle(view)->isEnabled());
    EXPECT_TRUE(downloadsToggle(view)->isChecked());
    EXPECT_TRUE(updater.automaticallyChecksForUpdates());
    EXPECT_TRUE(updater.automaticallyDownloadsUpdates());
}

TEST_F(UpdaterSettingsViewTest, EachChangeOfTheDownloadSwitchIsWrittenOnce)
{
    UpdaterSettingsView view(updater);
    view.show();
    QSignalSpy downloadsWritten(&updater, &Updater::automaticallyDownloadsUpdatesChanged);
    QTest::mouseClick(downloadsToggle(view), Qt::LeftButton);
    QTest::mouseClick(downloadsToggle(view), Qt::LeftButton);
    // The box starts unchecked, so two clicks write true then false, one write each, with no extra
    // write echoed back from the updater's signal.
    EXPECT_EQ(values(downloadsWritten), (QList<bool>{true, false}));

    // A new pane shows what the updater holds now.
    updater.setAutomaticallyDownloadsUpdates(true);
    // Built after the setter, so it must read the current true.
    UpdaterSettingsView reopened(updater);
    EXPECT_TRUE(downloadsToggle(reopened)->isChecked());
}

} // namespace

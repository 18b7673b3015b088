#include "platform/output/diagnostics.h"
#include "platform/settings/userdefaults.h"
#include "platform/updater/standardupdatercontroller.h"
#include "platform/updater/updater.h"

#include "loopbackservice.h"
#include "showntext.h"
#include "updatertestsupport.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QProgressDialog>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

using namespace morvane;
using morvane::test::FeedItem;
using morvane::test::LoopbackService;
using morvane::test::ScriptedReply;
using morvane::test::shownText;
using morvane::test::visibleWindow;

namespace {

constexpr int waitBound = 5000;
const QByteArray feedPath = "/appcast.xml";

QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    return bytes;
}

QString informativeText(QWidget *window)
{
    auto *box = qobject_cast<QMessageBox *>(window);
    return box ? box->informativeText() : QString();
}

void click(QWidget *window, const char *buttonName)
{
    auto *button = window->findChild<QAbstractButton *>(QString::fromLatin1(buttonName));
    ASSERT_TRUE(button) << buttonName;
    QTest::mouseClick(button, Qt::LeftButton);
}

class UpdaterTest : public testing::Test {
protected:
    void SetUp() override
    {
        setDiagnosticsSink([this](const QString &line) { printed.append(line); });
        configuration.publicKey = key.publicKeyBase64();
        QDir(configuration.downloadDirectory).removeRecursively();
    }

    Updater &startedUpdater()
    {
        updater = std::make_unique<Updater>(configuration);
        updater->start();
        return *updater;
    }

    // A release whose file the server holds under `path`, signed with the test key.
    FeedItem release(const QString &version, const QByteArray &file, const QByteArray &path)
    {
        return FeedItem{version, {}, {}, server.url(QString::fromLatin1(path.mid(1))), file.size(), key.sign(file)};
    }

    void serveFeed(const QList<FeedItem> &items)
    {
        server.setReply(feedPath, ScriptedReply::text(test::appcast(items), "application/rss+xml"));
    }

    QWidget *waitForWindow(const QString &objectName)
    {
        QWidget *window = nullptr;
        const bool appeared = QTest::qWaitFor([&] { return (window = visibleWindow(objectName)) != nullptr; }, waitBound);
        return appeared ? window : nullptr;
    }

    QStringList filesKept() const
    {
        return QDir(configuration.downloadDirectory).entryList(QDir::Files | QDir::Hidden);
    }

    qsizetype requestsFor(const QByteArray &path) const
    {
        qsizetype count = 0;
        for (const auto &request : server.requests())
            count += request.target == path ? 1 : 0;
        return count;
    }

    // Declared before the updater, which must go first.
    LoopbackService server;
    test::SigningKey key;
    UpdaterConfiguration configuration = test::testUpdaterConfiguration(server.url(QStringLiteral("appcast.xml")));
    std::unique_ptr<Updater> updater;
    QStringList printed;
};

TEST_F(UpdaterTest, AUserCheckShowsThatTheRunningVersionIsTheNewest)
{
    serveFeed({release(QStringLiteral("1.0.0"), "a", "/a"), release(QStringLiteral("1.2"), "b", "/b"),
               release(QStringLiteral("1.1.9"), "c", "/c")});
    Updater &updater = startedUpdater();
    QSignalSpy canCheck(&updater, &Updater::canCheckForUpdatesChanged);

    updater.checkForUpdates();
    EXPECT_FALSE(updater.canCheckForUpdates());
    EXPECT_TRUE(visibleWindow(QStringLiteral("updaterCheckingDialog")));

    QWidget *upToDate = waitForWindow(QStringLiteral("updaterUpToDateDialog"));
    ASSERT_TRUE(upToDate);
    EXPECT_TRUE(updater.canCheckForUpdates());
    ASSERT_EQ(canCheck.size(), 2);
    EXPECT_FALSE(canCheck[0][0].toBool());
    EXPECT_TRUE(canCheck[1][0].toBool());
    EXPECT_FALSE(visibleWindow(QStringLiteral("updaterCheckingDialog")));
    EXPECT_EQ(informativeText(upToDate), QStringLiteral("Morvane 1.2.0 is currently the newest version available."));
    EXPECT_EQ(server.requests().at(0).target, feedPath);
    EXPECT_TRUE(printed.isEmpty());

    click(upToDate, "updaterOkButton");
    EXPECT_FALSE(visibleWindow(QStringLiteral("updaterUpToDateDialog")));
}

TEST_F(UpdaterTest, ItsWindowsBelongToTheMainWindowCentredOnIt)
{
    QWidget mainWindow;
    mainWindow.setGeometry(200, 150, 800, 500);
    mainWindow.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&mainWindow));
    server.setReply(feedPath, ScriptedReply::silence());
    Updater &updater = startedUpdater();

    updater.checkForUpdates();
    QWidget *checking = waitForWindow(QStringLiteral("updaterCheckingDialog"));
    ASSERT_TRUE(checking);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(checking));
    EXPECT_EQ(checking->windowHandle()->transientParent(), mainWindow.windowHandle())
        << "kept above the main window, without a taskbar entry of its own";
    EXPECT_LE((checking->frameGeometry().center() - mainWindow.frameGeometry().center()).manhattanLength(), 2);
}

TEST_F(UpdaterTest, ANewerVersionIsOfferedWithItsReleaseNotesAndItsVerifiedDownload)
{
    const QByteArray file = randomBytes(64 * 1024);
    const QByteArray path = "/Morvane-1.10.0.tar.gz";
    server.setReply(path, ScriptedReply::text(file, "application/gzip"));
    FeedItem newest = release(QStringLiteral("1.10.0"), file, path);
    newest.shortVersionString = QStringLiteral("1.10");
    newest.releaseNotesLink = QStringLiteral("https://morvane.app/notes/1.10.html");
    serveFeed({release(QStringLiteral("1.9.0"), "old", "/old"), newest, release(QStringLiteral("1.2.0"), "now", "/now")});
    test::OpenedURLs opened;

    startedUpdater().checkForUpdates();
    QWidget *found = waitForWindow(QStringLiteral("updaterUpdateFoundDialog"));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->findChild<QLabel *>(QStringLiteral("updaterMessage"))->text(),
              QStringLiteral("Morvane 1.10 is now available\u2014you have 1.2.0."));
    auto *notes = found->findChild<QLabel *>(QStringLiteral("updaterReleaseNotesLink"));
    EXPECT_FALSE(notes->isHidden());
    EXPECT_TRUE(notes->text().contains(QStringLiteral("href=\"https://morvane.app/notes/1.10.html\"")));
    found->grab().save(QStringLiteral(MORVANE_TEST_TMP "/updater-update-found.png"));
    QTest::mouseClick(notes, Qt::LeftButton, {}, QPoint(4, notes->height() / 2));

    EXPECT_EQ(opened.urls(), QList<QUrl>{QUrl(QStringLiteral("https://morvane.app/notes/1.10.html"))});
    EXPECT_EQ(server.requestCount(), 1) << "without automatic downloads nothing is fetched unasked";
    EXPECT_TRUE(filesKept().isEmpty());

    // Asked for, the file is fetched and verified before it is offered.
    click(found, "updaterDownloadButton");
    EXPECT_FALSE(updater->canCheckForUpdates());
    auto *progress = qobject_cast<QProgressDialog *>(visibleWindow(QStringLiteral("updaterCheckingDialog")));
    ASSERT_TRUE(progress);
    EXPECT_EQ(progress->labelText(), QStringLiteral("Downloading Morvane 1.10…"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return (found = visibleWindow(QStringLiteral("updaterUpdateFoundDialog"))) != nullptr; }, waitBound));
    EXPECT_TRUE(updater->canCheckForUpdates());
    EXPECT_EQ(filesKept(), QStringList{QStringLiteral("Morvane-1.10.0.tar.gz")});
    click(found, "updaterDownloadButton");
    EXPECT_EQ(opened.urls().last(),
              QUrl::fromLocalFile(QDir(configuration.downloadDirectory).filePath(QStringLiteral("Morvane-1.10.0.tar.gz"))));
    EXPECT_FALSE(visibleWindow(QStringLiteral("updaterUpdateFoundDialog")));
}

TEST_F(UpdaterTest, ADownloadTheUserAsksForIsVerifiedToo)
{
    const QByteArray file = randomBytes(1024);
    server.setReply("/Morvane-1.3.0.tar.gz", ScriptedReply::text(file, "application/gzip"));
    FeedItem forged = release(QStringLiteral("1.3.0"), file, "/Morvane-1.3.0.tar.gz");
    forged.signature = test::SigningKey().sign(file);
    serveFeed({forged});
    test::OpenedURLs opened;

    startedUpdater().checkForUpdates();
    QWidget *found = waitForWindow(QStringLiteral("updaterUpdateFoundDialog"));
    ASSERT_TRUE(found);
    click(found, "updaterDownloadButton");
    QWidget *failure = waitForWindow(QStringLiteral("updaterFailureDialog"));
    ASSERT_TRUE(failure);
    EXPECT_EQ(informativeText(failure), QStringLiteral("The downloaded update is not signed by the publisher. It was deleted."));
    EXPECT_TRUE(filesKept().isEmpty());
    EXPECT_TRUE(opened.urls().isEmpty());
}

TEST_F(UpdaterTest, TheFeedsTextsAreShownAsWritten)
{
    const QByteArray file = randomBytes(1024);
    const QByteArray path = "/Morvane-1.10.0.tar.gz";
    server.setReply(path, ScriptedReply::text(file, "application/gzip"));
    FeedItem newest = release(QStringLiteral("1.10.0"), file, path);
    newest.shortVersionString = QStringLiteral("<b>1.10</b> & more");
    serveFeed({newest});

    startedUpdater().checkForUpdates();
    QWidget *found = waitForWindow(QStringLiteral("updaterUpdateFoundDialog"));
    ASSERT_TRUE(found);
    EXPECT_EQ(shownText(found->findChild<QLabel *>(QStringLiteral("updaterMessage"))),
              QStringLiteral("Morvane <b>1.10</b> & more is now available\u2014you have 1.2.0."));
    click(found, "updaterDownloadButton");
    QWidget *progress = visibleWindow(QStringLiteral("updaterCheckingDialog"));
    ASSERT_TRUE(progress);
    EXPECT_EQ(shownText(progress->findChild<QLabel *>()), QStringLiteral("Downloading Morvane <b>1.10</b> & more\u2026"));
    ASSERT_TRUE(waitForWindow(QStringLiteral("updaterUpdateFoundDialog")));

    serveFeed({release(QStringLiteral("<b>1.3</b>"), "x", "/x")});
    updater->checkForUpdates();
    QWidget *failure = waitForWindow(QStringLiteral("updaterFailureDialog"));
    ASSERT_TRUE(failure);
    const QString details = shownText(failure->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")));
    EXPECT_TRUE(details.contains(QStringLiteral("\u201C<b>1.3</b>\u201D"))) << details.toStdString();
}

TEST_F(UpdaterTest, FeedsThatCannotBeUsedEndInAClearFailure)
{
    FeedItem withoutVersion = release(QString(), "x", "/x");
    FeedItem withoutEnclosure = release(QStringLiteral("1.3"), "x", "/x");
    withoutEnclosure.hasEnclosure = false;
    struct Case {
        const char *name;
        ScriptedReply reply;
        const char *reason;
    };
    const Case cases[] = {
        {"not XML", ScriptedReply::text("Service unavailable, try later", "text/plain"), "not well-formed XML"},
        {"empty", ScriptedReply::text("", "application/rss+xml"), "The update information is empty."},
        {"10 MB", ScriptedReply::text(QByteArray(10 * 1024 * 1024, ' ') + test::appcast({}), "application/rss+xml"),
         "The update information is larger than 1 MB and was not read."},
        {"item without version", ScriptedReply::text(test::appcast({withoutVersion}), "application/rss+xml"),
         "an update has no version"},
        {"item without enclosure", ScriptedReply::text(test::appcast({withoutEnclosure}), "application/rss+xml"),
         "version 1.3 has no file"},
        {"server error", ScriptedReply::text("oops", "text/plain", 500), "The server answered with HTTP status 500."},
        {"missing feed", ScriptedReply::text("gone", "text/plain", 404), "The server answered with HTTP status 404."},
        {"stalled server", ScriptedReply::silence(), "The request timed out."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.setReply(feedPath, c.reply);
        printed.clear();
        QElapsedTimer elapsed;
        elapsed.start();

        startedUpdater().checkForUpdates();
        QWidget *failure = waitForWindow(QStringLiteral("updaterFailureDialog"));
        ASSERT_TRUE(failure);
        EXPECT_LT(elapsed.elapsed(), 4000) << "bounded by the feed timeout of 1.5 s";
        EXPECT_TRUE(informativeText(failure).contains(QString::fromUtf8(c.reason))) << informativeText(failure).toStdString();
        EXPECT_TRUE(updater->canCheckForUpdates());
        ASSERT_EQ(printed.size(), 1);
        EXPECT_EQ(printed[0], QStringLiteral("Update check failed: ") + informativeText(failure));
    }
}

TEST_F(UpdaterTest, AFeedWithoutAnnouncedLengthIsCutOffAtTheCap)
{
    // An HTTP/1.0 answer without Content-Length: only counting what arrives can stop it.
    QTcpServer endless;
    ASSERT_TRUE(endless.listen(QHostAddress::LocalHost));
    QObject::connect(&endless, &QTcpServer::newConnection, &endless, [&endless] {
        QTcpSocket *socket = endless.nextPendingConnection();
        auto request = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, request] {
            // Answered once the whole request is read, so closing does not reset the connection.
            *request += socket->readAll();
            if (!request->endsWith("\r\n\r\n"))
                return;
            socket->write("HTTP/1.0 200 OK\r\nContent-Type: application/rss+xml\r\n\r\n");
            socket->write(test::appcast({}).repeated(100000));
            socket->disconnectFromHost();
        });
    });
    configuration.feedURL = QUrl(QStringLiteral("http://127.0.0.1:%1/appcast.xml").arg(endless.serverPort()));

    startedUpdater().checkForUpdates();
    QWidget *failure = waitForWindow(QStringLiteral("updaterFailureDialog"));
    ASSERT_TRUE(failure);
    EXPECT_EQ(informativeText(failure), QStringLiteral("The update information is larger than 1 MB and was not read."));
}

TEST_F(UpdaterTest, CancellingTheProgressWindowEndsTheCheck)
{
    server.enqueueReply(feedPath, ScriptedReply::silence());
    Updater &updater = startedUpdater();
    updater.checkForUpdates();
    ASSERT_TRUE(server.waitForRequests(1));

    click(visibleWindow(QStringLiteral("updaterCheckingDialog")), "updaterCancelButton");
    EXPECT_TRUE(updater.canCheckForUpdates());
    EXPECT_FALSE(visibleWindow(QStringLiteral("updaterCheckingDialog")));

    serveFeed({});
    updater.checkForUpdates();
    EXPECT_TRUE(waitForWindow(QStringLiteral("updaterUpToDateDialog")));
    EXPECT_FALSE(visibleWindow(QStringLiteral("updaterFailureDialog"))) << "the cancelled check reports nothing";
    EXPECT_TRUE(printed.isEmpty());
}

TEST_F(UpdaterTest, NothingCanBeCheckedBeforeTheUpdaterStarts)
{
    serveFeed({});
    Updater updater(configuration);
    EXPECT_FALSE(updater.canCheckForUpdates());
    updater.checkForUpdates();
    EXPECT_FALSE(visibleWindow(QStringLiteral("updaterCheckingDialog")));
    QCoreApplication::processEvents();
    EXPECT_EQ(server.requestCount(), 0);

    EXPECT_FALSE(StandardUpdaterController(false, configuration).updater().canCheckForUpdates());
    EXPECT_TRUE(StandardUpdaterController(true, configuration).updater().canCheckForUpdates());
}

TEST_F(UpdaterTest, AVerifiedDownloadIsKeptOfferedAndUsedAgain)
{
    const QByteArray file = randomBytes(300 * 1024);
    const QByteArray path = "/Morvane-1.3.0.tar.gz";
    server.setReply(path, ScriptedReply::text(file, "application/gzip"));
    serveFeed({release(QStringLiteral("1.3.0"), file, path)});
    test::OpenedURLs opened;
    Updater &updater = startedUpdater();
    updater.setAutomaticallyDownloadsUpdates(true);

    updater.checkForUpdates();
    QWidget *found = waitForWindow(QStringLiteral("updaterUpdateFoundDialog"));
    ASSERT_TRUE(found);
    EXPECT_TRUE(found->findChild<QLabel *>(QStringLiteral("updaterMessage"))->text().endsWith(
        QStringLiteral("It has been downloaded and verified.")));
    const QString kept = QDir(configuration.downloadDirectory).filePath(QStringLiteral("Morvane-1.3.0.tar.gz"));
    EXPECT_EQ(filesKept(), QStringList{QStringLiteral("Morvane-1.3.0.tar.gz")});
    QFile keptFile(kept);
    ASSERT_TRUE(keptFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(keptFile.readAll(), file);

    click(found, "updaterDownloadButton");
    EXPECT_EQ(opened.urls(), QList<QUrl>{QUrl::fromLocalFile(kept)});

    updater.checkForUpdates();
    EXPECT_TRUE(waitForWindow(QStringLiteral("updaterUpdateFoundDialog")));
    EXPECT_EQ(requestsFor(path), 1) << "the kept file proved to be the same update";
}

TEST_F(UpdaterTest, RefusedDownloadsAreDeletedAndReported)
{
    const QByteArray file = randomBytes(200 * 1024);
    const QByteArray path = "/Morvane-1.3.0.tar.gz";
    struct Case {
        const char *name;
        ScriptedReply reply;
        FeedItem item;
        const char *reason;
    };
    FeedItem wrongSignature = release(QStringLiteral("1.3.0"), file, path);
    wrongSignature.signature = key.sign(file + "tampered");
    FeedItem signedByAnother = release(QStringLiteral("1.3.0"), file, path);
    signedByAnother.signature = test::SigningKey().sign(file);
    FeedItem longerThanServed = release(QStringLiteral("1.3.0"), file + "tail", path);
    const Case cases[] = {
        {"wrong signature", ScriptedReply::text(file, "application/gzip"), wrongSignature, "not signed by the publisher"},
        {"another key", ScriptedReply::text(file, "application/gzip"), signedByAnother, "not signed by the publisher"},
        {"shorter than announced", ScriptedReply::text(file, "application/gzip"), longerThanServed,
         "has 204800 bytes instead of the announced 204804"},
        {"longer than announced", ScriptedReply::text(file + "extra", "application/gzip"), release(QStringLiteral("1.3.0"), file, path),
         "larger than the announced 204800 bytes"},
        // The network layer reports a cut connection either as such or as a short body.
        {"truncated", ScriptedReply::truncated(file.first(100 * 1024), file.size()), release(QStringLiteral("1.3.0"), file, path),
         "could not be downloaded|has 102400 bytes instead of the announced 204800"},
        {"stalled", ScriptedReply::silence(), release(QStringLiteral("1.3.0"), file, path), "The request timed out."},
        {"missing", ScriptedReply::text("gone", "text/plain", 404), release(QStringLiteral("1.3.0"), file, path),
         "HTTP status 404"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.setReply(path, c.reply);
        serveFeed({c.item});
        const qsizetype downloadsBefore = requestsFor(path);
        Updater &updater = startedUpdater();
        updater.setAutomaticallyDownloadsUpdates(true);

        updater.checkForUpdates();
        QWidget *failure = waitForWindow(QStringLiteral("updaterFailureDialog"));
        ASSERT_TRUE(failure);
        EXPECT_TRUE(informativeText(failure).contains(QRegularExpression(QString::fromUtf8(c.reason))))
            << informativeText(failure).toStdString();
        EXPECT_GT(requestsFor(path), downloadsBefore) << "a cut connection may be tried twice";
        EXPECT_TRUE(filesKept().isEmpty()) << filesKept().join(u' ').toStdString();
        EXPECT_FALSE(visibleWindow(QStringLiteral("updaterUpdateFoundDialog"))) << "never offered";
    }
}

TEST_F(UpdaterTest, WithoutAValidSigningKeyNothingIsDownloaded)
{
    const QByteArray file = "update";
    serveFeed({release(QStringLiteral("1.3.0"), file, "/Morvane-1.3.0.tar.gz")});
    for (const QByteArray &publicKey : {QByteArray(), QByteArray("not base64!"), QByteArray(16, 'A').toBase64()}) {
        SCOPED_TRACE(publicKey.toStdString());
        configuration.publicKey = publicKey;
        Updater &updater = startedUpdater();
        updater.setAutomaticallyDownloadsUpdates(true);
        updater.checkForUpdates();
        QWidget *failure = waitForWindow(QStringLiteral("updaterFailureDialog"));
        ASSERT_TRUE(failure);
        EXPECT_EQ(informativeText(failure),
                  QStringLiteral("The update cannot be verified: this build has no valid signing key."));
    }
    EXPECT_EQ(requestsFor("/Morvane-1.3.0.tar.gz"), 0);
}

TEST_F(UpdaterTest, ABackgroundCheckRunsOneIntervalAfterTheLastAndShowsOnlyWhatConcernsTheUser)
{
    const Setting<qint64> lastCheck(QStringLiteral("LastUpdateCheckTime"), 0);
    const qint64 dayAndHourAgo = QDateTime::currentMSecsSinceEpoch() - qint64(25) * 3600 * 1000;
    lastCheck.set(dayAndHourAgo);
    serveFeed({release(QStringLiteral("1.3.0"), "new", "/new")});

    Updater &updater = startedUpdater();
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_TRUE(waitForWindow(QStringLiteral("updaterUpdateFoundDialog")));
    EXPECT_GT(lastCheck.get(), dayAndHourAgo);
    EXPECT_TRUE(updater.canCheckForUpdates());

    // A failing background check is only printed.
    updater.setAutomaticallyChecksForUpdates(false);
    server.setReply(feedPath, ScriptedReply::text("oops", "text/plain", 500));
    lastCheck.set(dayAndHourAgo);
    updater.setAutomaticallyChecksForUpdates(true);
    ASSERT_TRUE(server.waitForRequests(2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return printed.size() == 1; }, waitBound));
    EXPECT_TRUE(printed[0].startsWith(QStringLiteral("Update check failed: ")));
    EXPECT_FALSE(visibleWindow(QStringLiteral("updaterFailureDialog")));
}

TEST_F(UpdaterTest, AFirstStartWaitsOneIntervalAndChecksRepeat)
{
    configuration.checkInterval = std::chrono::milliseconds(500);
    serveFeed({});
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    Updater &updater = startedUpdater();
    EXPECT_GE(UserDefaults::standard().integer(QStringLiteral("LastUpdateCheckTime")), before);
    QCoreApplication::processEvents();
    EXPECT_EQ(server.requestCount(), 0);

    ASSERT_TRUE(server.waitForRequests(2));
    EXPECT_FALSE(visibleWindow(QStringLiteral("updaterUpToDateDialog"))) << "an up-to-date background check is silent";
    ASSERT_TRUE(QTest::qWaitFor([&] { return updater.canCheckForUpdates(); }, waitBound));
}

TEST_F(UpdaterTest, TheAutomaticSettingsPersistAcrossUpdaters)
{
    {
        Updater first(configuration);
        EXPECT_TRUE(first.automaticallyChecksForUpdates());
        EXPECT_FALSE(first.automaticallyDownloadsUpdates());
        first.setAutomaticallyChecksForUpdates(false);
        first.setAutomaticallyDownloadsUpdates(true);
    }
    Updater second(configuration);
    EXPECT_FALSE(second.automaticallyChecksForUpdates());
    EXPECT_TRUE(second.automaticallyDownloadsUpdates());
    EXPECT_EQ(UserDefaults::standard().string(QStringLiteral("AutomaticallyChecksForUpdates")), QStringLiteral("false"));
}

} // namespace

// The application as a person starts it from a menu or a terminal, more than once: the program
// as built, on a display under a real window manager.
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr int bound = 20000;

// What an X tool prints, or nothing when it fails.
std::optional<QString> toolOutput(const QString &tool, const QStringList &arguments)
{
    QProcess process;
    process.start(tool, arguments);
    if (!process.waitForFinished(5000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

// The window ids that a root-window property of the window manager lists.
QList<WId> rootWindowList(const char *property)
{
    QList<WId> windows;
    const QString output = toolOutput(QStringLiteral("xprop"), {QStringLiteral("-root"), QString::fromLatin1(property)})
                               .value_or(QString());
    static const QRegularExpression windowId(QStringLiteral("0x[0-9a-fA-F]+"));
    for (const QRegularExpressionMatch &match : windowId.globalMatch(output))
        windows << match.captured().toULongLong(nullptr, 16);
    return windows;
}

WId activeWindow()
{
    const QList<WId> active = rootWindowList("_NET_ACTIVE_WINDOW");
    return active.isEmpty() ? 0 : active.first();
}

// The windows that the window manager manages for the process `pid`.
QList<WId> windowsOf(qint64 pid)
{
    QList<WId> windows;
    const QString list = toolOutput(QStringLiteral("wmctrl"), {QStringLiteral("-lp")}).value_or(QString());
    for (const QString &line : list.split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(u' ', Qt::SkipEmptyParts);
        if (fields.size() > 2 && fields.at(2).toLongLong() == pid)
            windows << fields.at(0).toULongLong(nullptr, 16);
    }
    return windows;
}

bool isMinimised(WId window)
{
    return toolOutput(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window), QStringLiteral("_NET_WM_STATE")})
        .value_or(QString())
        .contains(QStringLiteral("_NET_WM_STATE_HIDDEN"));
}

class ApplicationStarts : public testing::Test {
protected:
    void SetUp() override
    {
        // A runtime folder of their own, so no other test's instance answers them.
        ASSERT_TRUE(runtime.isValid());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        // Nor does a session bus start for them on the display: what they share is the runtime
        // folder alone.
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                           QStringLiteral("unix:path=%1/no-session-bus").arg(runtime.path()));
    }

    void TearDown() override
    {
        for (const auto &start : starts)
            if (start->state() != QProcess::NotRunning) {
                start->kill();
                start->waitForFinished(bound);
            }
    }

    QProcess &start()
    {
        auto &process = starts.emplace_back(std::make_unique<QProcess>());
        process->setProcessEnvironment(environment);
        process->setProcessChannelMode(QProcess::ForwardedChannels);
        process->start(QStringLiteral(MORVANE_EXECUTABLE), QStringList());
        return *process;
    }

    // The running start's one window, once the window manager manages it; 0 otherwise.
    WId windowOnceShown(const QProcess &process)
    {
        QList<WId> windows;
        const bool shown = QTest::qWaitFor(
            [&] {
                windows = windowsOf(process.processId());
                return !windows.isEmpty() || process.state() == QProcess::NotRunning;
            },
            bound);
        return shown && windows.size() == 1 ? windows.first() : 0;
    }

    static bool endsWithSuccess(QProcess &process)
    {
        return process.waitForFinished(bound) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

    // The one start's window under the marker window, which the desktop has made active.
    WId startFirstBehindAnotherWindow()
    {
        QProcess &first = start();
        const WId window = windowOnceShown(first);
        if (!window)
            return 0;
        marker.setWindowTitle(QStringLiteral("another program"));
        marker.resize(900, 700);
        marker.show();
        // Asked only once it is mapped: Qt would otherwise ask again when it sees it mapped,
        // which can be after the first start's window was brought to the front.
        if (!QTest::qWaitForWindowExposed(&marker))
            return 0;
        marker.activateWindow();
        const bool markerActive = QTest::qWaitForWindowActive(&marker, bound) &&
                                  QTest::qWaitFor([&] { return activeWindow() == marker.winId(); }, bound);
        return markerActive ? window : 0;
    }

    QTemporaryDir runtime{QDir::tempPath() + QStringLiteral("/morvane-runtime-XXXXXX")};
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    std::vector<std::unique_ptr<QProcess>> starts;
    QWidget marker;
};

// Whether the window the second start should bring back is covered, or minimised as well.
struct Hidden {
    const char *name;
    bool minimised;
};

void PrintTo(const Hidden &hidden, std::ostream *out)
{
    *out << hidden.name;
}

class SecondStart : public ApplicationStarts, public testing::WithParamInterface<Hidden> {};

TEST_P(SecondStart, BringsTheFirstWindowToTheFrontAndEnds)
{
    const WId firstWindow = startFirstBehindAnotherWindow();
    ASSERT_TRUE(firstWindow) << "the first start's window came up and another window went in front of it";
    if (GetParam().minimised) {
        ASSERT_TRUE(toolOutput(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), QString::number(firstWindow)}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return isMinimised(firstWindow); }, bound));
    }

    QElapsedTimer handOver;
    handOver.start();
    QProcess &second = start();
    EXPECT_TRUE(endsWithSuccess(second)) << "exit code " << second.exitCode();
    const qint64 secondRan = handOver.elapsed();
    EXPECT_TRUE(QTest::qWaitFor([&] { return activeWindow() == firstWindow; }, bound))
        << "the first start's window is the active one";
    std::cout << "the second start ended after " << secondRan << " ms; the first window was active after "
              << handOver.elapsed() << " ms" << std::endl;
    EXPECT_FALSE(isMinimised(firstWindow));
    EXPECT_EQ(starts.front()->state(), QProcess::Running);
    EXPECT_EQ(windowsOf(starts.front()->processId()), QList<WId>{firstWindow}) << "still its one window";
    QList<WId> managed = rootWindowList("_NET_CLIENT_LIST");
    std::sort(managed.begin(), managed.end());
    QList<WId> expected{firstWindow, marker.winId()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(managed, expected) << "the second start opened no window";
}

INSTANTIATE_TEST_SUITE_P(ApplicationStarts, SecondStart,
                         testing::Values(Hidden{"Covered", false}, Hidden{"Minimised", true}),
                         [](const testing::TestParamInfo<Hidden> &info) { return std::string(info.param.name); });

TEST_F(ApplicationStarts, AStartAfterTheFirstWasKilledRunsAsTheFirst)
{
    QProcess &killed = start();
    ASSERT_TRUE(windowOnceShown(killed));
    const QStringList leftBehind = QDir(runtime.path()).entryList(QDir::System | QDir::Files);
    killed.kill();
    ASSERT_TRUE(killed.waitForFinished(bound));
    ASSERT_EQ(QDir(runtime.path()).entryList(QDir::System | QDir::Files), leftBehind)
        << "the killed start left its socket and lock behind";
    ASSERT_FALSE(leftBehind.isEmpty());

    QProcess &next = start();
    const WId window = windowOnceShown(next);
    EXPECT_TRUE(window) << "it opened its window";
    EXPECT_EQ(next.state(), QProcess::Running);
    QProcess &third = start();
    EXPECT_TRUE(endsWithSuccess(third)) << "the next start answers the later ones";
    EXPECT_EQ(next.state(), QProcess::Running);
}

TEST_F(ApplicationStarts, StartsAtTheSameMomentLeaveExactlyOneRunning)
{
    constexpr int together = 4;
    for (int index = 0; index < together; ++index)
        start();
    const auto running = [&] {
        return std::count_if(starts.begin(), starts.end(),
                             [](const auto &process) { return process->state() != QProcess::NotRunning; });
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return running() <= 1; }, bound));
    ASSERT_EQ(running(), 1);
    for (const auto &process : starts)
        if (process->state() == QProcess::NotRunning) {
            EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(process->exitCode(), 0);
        }
    const auto first = std::find_if(starts.begin(), starts.end(),
                                    [](const auto &process) { return process->state() == QProcess::Running; });
    const WId window = windowOnceShown(**first);
    EXPECT_TRUE(window);
    EXPECT_TRUE(QTest::qWaitFor([&] { return activeWindow() == window; }, bound));
}

} // namespace

/*
 * Tests InstanceClaim::make, which decides from an InstanceAddress whether this start is the First
 * instance, was HandedOver to a running one, or got no answer (Unanswered) within its patience.
 * Each test gets a fresh temporary folder, so lock and socket files never carry over from one test
 * to the next. A First claim holds a lock whose listening socket is passed to an
 * ActivationListener. A later claim connects to that socket and counts as HandedOver once the
 * listener's thread runs its event loop. The tests cover files left by a killed instance, a child
 * process, a silent holder and a socket path that is too long.
 */
#include "app/activationlistener.h"
#include "app/instanceclaim.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>
#include <future>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace morvane;
using namespace std::chrono_literals;

namespace {

// What an instance killed at once leaves in the folder.
struct Leftovers {
    // Printed by PrintTo and used as the suffix of each instantiated test's name.
    const char *name;
    // Whether an empty file is created at lockPath before claiming.
    bool lockFile;
    // Whether a socket file with no listener is left at socketPath before claiming.
    bool socketFile;
};

void PrintTo(const Leftovers &leftovers, std::ostream *out)
{
    *out << leftovers.name;
}

class InstanceClaimTest : public testing::Test {
protected:
    // The default 5 s covers the threaded handover; the silence tests pass 300 ms to keep their
    // waits short.
    InstanceClaim claim(std::chrono::milliseconds patience = 5s) { return InstanceClaim::make(address, patience); }

    // A socket file that nothing listens on any more.
    void leaveSocketFile()
    {
        const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
        // Zero-initialised, so the path bytes copied below end with a terminator as long as they
        // stop short of the end of sun_path.
        sockaddr_un name{};
        name.sun_family = AF_UNIX;
        std::memcpy(name.sun_path, address.socketPath.constData(), size_t(address.socketPath.size()));
        // Binding creates the file at socketPath; after listen and close it stays on disk, while a
        // connect to it is refused.
        ASSERT_EQ(::bind(socket, reinterpret_cast<const sockaddr *>(&name), sizeof(name)), 0);
        ASSERT_EQ(::listen(socket, 1), 0);
        ::close(socket);
    }

    QTemporaryDir folder{QDir::tempPath() + QStringLiteral("/morvane-claim-XXXXXX")};
    // Declared after folder, so folder.path() is ready when this member is built.
    InstanceAddress address{folder.path(), QStringLiteral("app.morvane.test")};
};

class ClaimAfterAnEndedInstance : public InstanceClaimTest, public testing::WithParamInterface<Leftovers> {};

TEST_P(ClaimAfterAnEndedInstance, IsTheFirstAndAnswersTheNextStart)
{
    if (GetParam().lockFile) {
        // Opening for writing creates the empty lock file.
        ASSERT_TRUE(QFile(QFile::decodeName(address.lockPath)).open(QIODevice::WriteOnly));
    }
    if (GetParam().socketFile)
        leaveSocketFile();

    InstanceClaim first = claim();
    ASSERT_EQ(first.role, InstanceClaim::Role::First);
    EXPECT_EQ(first.problem, QString());
    // The listener takes the lock's listening socket; activation requests from later starts arrive
    // through it.
    ActivationListener listener(first.lock->takeListeningSocket());
    ASSERT_TRUE(listener.isListening());
    QSignalSpy requests(&listener, &ActivationListener::activationRequested);

    // The next start waits for an answer that the event loop of this thread gives.
    std::future<InstanceClaim> next = std::async(std::launch::async, [this] { return claim(); });
    // Polling with a zero wait keeps this thread's event loop turning for up to 10 s, so the
    // listener can answer; blocking in get() would stop the loop that gives the answer.
    EXPECT_TRUE(QTest::qWaitFor([&] { return next.wait_for(0s) == std::future_status::ready; }, 10000));
    EXPECT_EQ(next.get().role, InstanceClaim::Role::HandedOver);
    EXPECT_EQ(requests.size(), 1);
}

INSTANTIATE_TEST_SUITE_P(InstanceClaimTest, ClaimAfterAnEndedInstance,
                         testing::Values(Leftovers{"Nothing", false, false}, Leftovers{"LockFile", true, false},
                                         Leftovers{"SocketFile", false, true}, Leftovers{"Both", true, true}),
                         [](const testing::TestParamInfo<Leftovers> &info) { return std::string(info.param.name); });

TEST_F(InstanceClaimTest, AnEndingInstanceLetsTheNextStartBeTheFirst)
{
    std::optional<InstanceClaim> first = claim();
    ASSERT_EQ(first->role, InstanceClaim::Role::First);
    // Destroying the claim gives up the lock and removes its socket file.
    first.reset();
    EXPECT_FALSE(QFile::exists(QFile::decodeName(address.socketPath))) << "it took its socket with it";
    InstanceClaim next = claim();
    EXPECT_EQ(next.role, InstanceClaim::Role::First);
    EXPECT_TRUE(next.lock);
}

TEST_F(InstanceClaimTest, AProgramThatTheInstanceStartedDoesNotKeepItsPlace)
{
    std::optional<InstanceClaim> first = claim();
    ASSERT_EQ(first->role, InstanceClaim::Role::First);
    // Such as the traffic block's helper, which can outlive an instance that crashed.
    QProcess child;
    child.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    ASSERT_TRUE(child.waitForStarted());
    first.reset();

    // With only 300 ms, a lock still held through the child would end this claim Unanswered
    // instead of First.
    EXPECT_EQ(claim(300ms).role, InstanceClaim::Role::First);
    child.kill();
    child.waitForFinished();
}

// An instance that holds the lock but never answers: hung, or its socket gone.
struct Silence {
    const char *name;
    bool listening;
};

void PrintTo(const Silence &silence, std::ostream *out)
{
    *out << silence.name;
}

class ClaimBesideASilentInstance : public InstanceClaimTest, public testing::WithParamInterface<Silence> {};

TEST_P(ClaimBesideASilentInstance, GivesUpAfterItsPatience)
{
    InstanceClaim silent = claim();
    ASSERT_EQ(silent.role, InstanceClaim::Role::First);
    // Closing the taken socket leaves the lock held with nothing accepting connections, which is
    // the not-listening kind of silence.
    if (!GetParam().listening)
        ::close(silent.lock->takeListeningSocket());

    QElapsedTimer waited;
    waited.start();
    const InstanceClaim next = claim(300ms);
    EXPECT_EQ(next.role, InstanceClaim::Role::Unanswered);
    EXPECT_FALSE(next.lock);
    // The claim waits out its full patience; the 3 s bound catches a wait that ignores the
    // patience.
    EXPECT_GE(waited.elapsed(), 300);
    EXPECT_LT(waited.elapsed(), 3000);
}

INSTANTIATE_TEST_SUITE_P(InstanceClaimTest, ClaimBesideASilentInstance,
                         testing::Values(Silence{"Listening", true}, Silence{"NotListening", false}),
                         [](const testing::TestParamInfo<Silence> &info) { return std::string(info.param.name); });

TEST_F(InstanceClaimTest, ASocketPathTooLongStillHoldsTheLock)
{
    // 120 characters in one folder name push socketPath past the size of sun_path, which is 108
    // bytes on Linux.
    const QString deep = folder.path() + u'/' + QString(120, u'd');
    ASSERT_TRUE(QDir().mkpath(deep));
    const InstanceAddress far(deep, QStringLiteral("app.morvane.test"));

    const InstanceClaim first = InstanceClaim::make(far, 5s);
    EXPECT_EQ(first.role, InstanceClaim::Role::First);
    EXPECT_TRUE(first.problem.contains(QStringLiteral("too long"))) << first.problem.toStdString();
    // The lock is held but there is no socket to hand over to, so a second start gets no answer
    // instead of becoming another First.
    EXPECT_EQ(InstanceClaim::make(far, 100ms).role, InstanceClaim::Role::Unanswered) << "no second instance";
}

} // namespace

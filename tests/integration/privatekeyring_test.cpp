#include "keyringdaemon.h"

#include "platform/keychain/keychainitems.h"
#include "platform/keychain/secretservice/libsecretstore.h"
#include "platform/keychain/secretserviceprobe.h"
#include "platform/keychain/secretstore.h"
#include "service/preferences.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

// GLib's headers name a struct member "signals", which Qt defines as a keyword.
#undef signals
#define GCR_API_SUBJECT_TO_CHANGE
#include <gcr/gcr-base.h>

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <memory>
#include <thread>
#include <vector>

using namespace morvane;
using namespace morvane::test;
using namespace std::chrono_literals;

namespace {

const QString service = QStringLiteral("app.morvane.integration-tests");
const QByteArray loginPassword = "morvane-login";

// How long `call` held its caller up.
template <typename Call>
std::chrono::milliseconds timed(Call &&call)
{
    QElapsedTimer timer;
    timer.start();
    call();
    return std::chrono::milliseconds(timer.elapsed());
}

// The desktop's prompter as far as the keyring daemon can tell: gcr's own, answering over the bus
// with the replies a test queues (a password typed, or the prompt dismissed).
class ScriptedPrompter {
public:
    ScriptedPrompter()
        : m_busName(QString::fromUtf8(gcr_mock_prompter_start()))
    {
        // A prompt the daemon asks for before the prompter is on the bus fails as dismissed.
        EXPECT_TRUE(QTest::qWaitFor([this] { return listening(); }, 5000)) << "the prompter never came up";
    }
    ~ScriptedPrompter() { gcr_mock_prompter_stop(); }

    ScriptedPrompter(const ScriptedPrompter &) = delete;
    ScriptedPrompter &operator=(const ScriptedPrompter &) = delete;

    const QString &busName() const { return m_busName; }
    void typePassword(const QByteArray &password) { gcr_mock_prompter_expect_password_ok(password.constData(), nullptr); }
    void dismiss() { gcr_mock_prompter_expect_password_cancel(); }
    void answerAfter(std::chrono::milliseconds delay) { gcr_mock_prompter_set_delay_msec(guint(delay.count())); }
    // Whether replies queued so far still wait for their prompt.
    bool waiting() const { return gcr_mock_prompter_is_expecting(); }

private:
    bool listening() const
    {
        const QDBusMessage reply = QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
            m_busName, QStringLiteral("/org/gnome/keyring/Prompter"),
            QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect")));
        return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
            && reply.arguments().first().toString().contains(QLatin1String("org.gnome.keyring.internal.Prompter"));
    }

    QString m_busName;
};

class PrivateKeyring : public testing::Test {
protected:
    void TearDown() override
    {
        if (m_previousStore)
            installSecretStore(std::move(m_previousStore));
    }

    // Makes `store` the one that Preferences use, for the rest of the test.
    void use(std::unique_ptr<SecretStore> store) { m_previousStore = installSecretStore(std::move(store)); }

    // A login keyring that exists, locked, as an automatic login leaves it.
    std::unique_ptr<KeyringDaemon> startWithLockedLoginKeyring(const ScriptedPrompter &prompter)
    {
        { const KeyringDaemon creator(m_folder.path(), loginPassword); }
        return std::make_unique<KeyringDaemon>(m_folder.path(), std::nullopt, prompter.busName());
    }

    // The same, holding the VPN password "s3cret", whose reference goes to `reference` if given.
    std::unique_ptr<KeyringDaemon> startWithLockedPassword(const ScriptedPrompter &prompter,
                                                           QByteArray *reference = nullptr)
    {
        {
            const KeyringDaemon unlocked(m_folder.path(), loginPassword);
            EXPECT_EQ(LibsecretStore().add(service, QStringLiteral("vpnPassword"), "s3cret", reference), keychainSuccess);
        }
        return std::make_unique<KeyringDaemon>(m_folder.path(), std::nullopt, prompter.busName());
    }

    QTemporaryDir m_folder;

private:
    std::unique_ptr<SecretStore> m_previousStore;
};

TEST_F(PrivateKeyring, AServiceThatNeverAnswersHoldsTheCallerUpBrieflyAndOnlyOnce)
{
    KeyringDaemon daemon(m_folder.path(), loginPassword);
    ASSERT_TRUE(daemon.running());
    // The store the application uses: the probe gives up, then the module's store meets the
    // frozen service while opening its connection; the failure is remembered, so the reads after
    // it do not wait again.
    use(nullptr);
    daemon.pause();

    for (const std::chrono::milliseconds bound : {2000ms, 100ms, 100ms}) {
        std::optional<QString> token = QStringLiteral("unread");
        const std::chrono::milliseconds held = timed([&] { token = Preferences::token(); });
        std::cout << "token read with a frozen service returned after " << held.count() << " ms\n";
        EXPECT_FALSE(token.has_value());
        EXPECT_LE(held, bound);
    }
}

// The probe answers "certainly absent" only where the store would find nothing: both see the
// same items as ours.
TEST_F(PrivateKeyring, TheProbeIsCertainOfAnAbsenceOnlyWhereTheStoreFindsNothing)
{
    const KeyringDaemon daemon(m_folder.path(), loginPassword);
    ASSERT_TRUE(daemon.running());
    const SecretServiceProbe probe;
    LibsecretStore store;
    EXPECT_TRUE(probe.certainlyAbsent(service, QStringLiteral("token")));
    ASSERT_EQ(store.add(service, QStringLiteral("token"), "t0ken", nullptr), keychainSuccess);
    EXPECT_FALSE(probe.certainlyAbsent(service, QStringLiteral("token")));
    EXPECT_TRUE(probe.certainlyAbsent(service, QStringLiteral("email")));
    EXPECT_TRUE(probe.certainlyAbsent(QStringLiteral("another service"), QStringLiteral("token")));
    ASSERT_EQ(store.remove(service, QStringLiteral("token")), keychainSuccess);
    EXPECT_TRUE(probe.certainlyAbsent(service, QStringLiteral("token")));
}

TEST_F(PrivateKeyring, TheProbeCannotTellBehindALockedKeyringNorWithAServiceThatDoesNotAnswer)
{
    {
        ScriptedPrompter prompter;
        const auto daemon = startWithLockedLoginKeyring(prompter);
        ASSERT_TRUE(daemon->running());
        EXPECT_FALSE(SecretServiceProbe().certainlyAbsent(service, QStringLiteral("token")));
    }
    {
        // No default keyring at all: nothing is stored, and nothing can hide.
        QTemporaryDir empty;
        const KeyringDaemon daemon(empty.path(), std::nullopt);
        ASSERT_TRUE(daemon.running());
        EXPECT_TRUE(SecretServiceProbe().certainlyAbsent(service, QStringLiteral("token")));
    }
    KeyringDaemon daemon(m_folder.path(), loginPassword);
    ASSERT_TRUE(daemon.running());
    daemon.pause();
    bool absent = true;
    const std::chrono::milliseconds held =
        timed([&] { absent = SecretServiceProbe(200ms).certainlyAbsent(service, QStringLiteral("token")); });
    EXPECT_FALSE(absent);
    EXPECT_LE(held, 1000ms);
}

TEST_F(PrivateKeyring, AServiceThatStopsAnsweringHoldsTheCallerUpBrieflyAndOnlyOnce)
{
    KeyringDaemon daemon(m_folder.path(), loginPassword);
    ASSERT_TRUE(daemon.running());
    LibsecretStore store;
    QByteArray reference;
    ASSERT_EQ(store.add(service, QStringLiteral("token"), "t0ken", &reference), keychainSuccess);
    daemon.pause();

    for (const std::chrono::milliseconds bound : {1000ms, 100ms, 100ms}) {
        StoredSecret found;
        KeychainStatus status = keychainSuccess;
        const std::chrono::milliseconds held =
            timed([&] { status = store.find(service, QStringLiteral("token"), &found); });
        std::cout << "lookup in a frozen service returned after " << held.count() << " ms\n";
        EXPECT_EQ(status, keychainNotAvailable);
        EXPECT_LE(held, bound);
    }
}

TEST_F(PrivateKeyring, AServiceThatAnswersAgainIsAskedOnceTheWaitIsOver)
{
    KeyringDaemon daemon(m_folder.path(), loginPassword);
    ASSERT_TRUE(daemon.running());
    LibsecretStore store(SecretServiceLimits{.retryAfter = 1000ms});
    const auto storeToken = [&] { return store.add(service, QStringLiteral("token"), "t0ken", nullptr); };
    daemon.pause();
    EXPECT_EQ(storeToken(), keychainNotAvailable);
    daemon.resume();
    EXPECT_EQ(storeToken(), keychainNotAvailable) << "asked again before the wait was over";
    EXPECT_TRUE(QTest::qWaitFor([&] { return storeToken() == keychainSuccess; }, 5000));
}

TEST_F(PrivateKeyring, ALockedLoginKeyringIsUnlockedThroughTheDesktopPromptAndKeepsWhatIsStored)
{
    ScriptedPrompter prompter;
    const auto daemon = startWithLockedLoginKeyring(prompter);
    ASSERT_TRUE(daemon->running());
    use(std::make_unique<LibsecretStore>());

    // A mistyped password is asked for again, as the desktop does.
    prompter.typePassword("mistyped");
    prompter.typePassword(loginPassword);
    Preferences::setToken(QStringLiteral("t0ken"));
    EXPECT_FALSE(prompter.waiting()) << "the unlock prompt was not shown";
    EXPECT_EQ(Preferences::token(), QStringLiteral("t0ken"));
    const QString uid = Preferences::uid();
    EXPECT_EQ(Preferences::uid(), uid);
}

TEST_F(PrivateKeyring, AnItemNamedByItsReferenceInALockedKeyringIsReadAfterTheDesktopPrompt)
{
    QByteArray reference;
    ScriptedPrompter prompter;
    const std::unique_ptr<KeyringDaemon> daemon = startWithLockedPassword(prompter, &reference);
    ASSERT_TRUE(daemon->running());
    LibsecretStore store;
    prompter.typePassword(loginPassword);
    StoredSecret found;
    EXPECT_EQ(store.findByReference(reference, &found), keychainSuccess);
    EXPECT_FALSE(prompter.waiting()) << "the unlock prompt was not shown";
    EXPECT_EQ(found.data, QByteArray("s3cret"));
}

// NetworkManager may start the tunnel where nobody can answer a prompt; the lookup it allows then
// leaves the keyring as it is.
TEST_F(PrivateKeyring, ALookupThatMayNotPromptLeavesALockedKeyringLockedAndShowsNoPrompt)
{
    ScriptedPrompter prompter;
    const std::unique_ptr<KeyringDaemon> daemon = startWithLockedPassword(prompter);
    ASSERT_TRUE(daemon->running());
    LibsecretStore store;
    prompter.typePassword(loginPassword);
    StoredSecret found;
    EXPECT_EQ(store.findWithoutPrompt(service, QStringLiteral("vpnPassword"), &found), keychainInteractionNotAllowed);
    EXPECT_TRUE(prompter.waiting()) << "the unlock prompt came up";

    ASSERT_EQ(store.find(service, QStringLiteral("vpnPassword"), &found), keychainSuccess);
    EXPECT_FALSE(prompter.waiting()) << "the unlock prompt was not shown";
    found = {};
    ASSERT_EQ(store.findWithoutPrompt(service, QStringLiteral("vpnPassword"), &found), keychainSuccess);
    EXPECT_EQ(found.data, QByteArray("s3cret"));
}

TEST_F(PrivateKeyring, AKeyringWithoutADefaultCollectionGetsOneThroughTheDesktopPrompt)
{
    ScriptedPrompter prompter;
    const KeyringDaemon daemon(m_folder.path(), std::nullopt, prompter.busName());
    ASSERT_TRUE(daemon.running());
    use(std::make_unique<LibsecretStore>());

    // The person types the same password again if asked again: the prompt comes back when the
    // daemon and the prompter fail to agree on the key that carries it.
    prompter.typePassword("new keyring password");
    prompter.typePassword("new keyring password");
    Preferences::setToken(QStringLiteral("t0ken"));
    EXPECT_EQ(Preferences::token(), QStringLiteral("t0ken"));
    const QString uid = Preferences::uid();
    EXPECT_EQ(Preferences::uid(), uid);
}

TEST_F(PrivateKeyring, ADismissedPromptLeavesTheKeyringAsItWasAndSaysWhy)
{
    {
        ScriptedPrompter prompter;
        const auto daemon = startWithLockedLoginKeyring(prompter);
        LibsecretStore store;
        prompter.dismiss();
        EXPECT_EQ(store.add(service, QStringLiteral("token"), "t0ken", nullptr), keychainInteractionNotAllowed);
        EXPECT_FALSE(prompter.waiting());
    }
    {
        // The prompt for a new keyring's password is shown once more after a dismissal, since a
        // password lost between the daemon and the prompter ends it the same way.
        QTemporaryDir empty;
        ScriptedPrompter prompter;
        const KeyringDaemon daemon(empty.path(), std::nullopt, prompter.busName());
        LibsecretStore store;
        prompter.dismiss();
        prompter.dismiss();
        EXPECT_EQ(store.add(service, QStringLiteral("token"), "t0ken", nullptr), keychainNotAvailable);
        EXPECT_FALSE(prompter.waiting()) << "the prompt was not shown twice";
    }
}

TEST_F(PrivateKeyring, APromptForANewKeyringThatEndsWithoutAPasswordIsShownOnceMore)
{
    ScriptedPrompter prompter;
    const KeyringDaemon daemon(m_folder.path(), std::nullopt, prompter.busName());
    ASSERT_TRUE(daemon.running());
    LibsecretStore store;
    prompter.dismiss();
    prompter.typePassword("new keyring password");
    EXPECT_EQ(store.add(service, QStringLiteral("token"), "t0ken", nullptr), keychainSuccess);
    EXPECT_FALSE(prompter.waiting()) << "the prompt was not shown again";
    StoredSecret found;
    EXPECT_EQ(store.find(service, QStringLiteral("token"), &found), keychainSuccess);
    EXPECT_EQ(found.data, QByteArray("t0ken"));
}

TEST_F(PrivateKeyring, APromptNobodyAnswersIsGivenUpAfterItsLimit)
{
    ScriptedPrompter prompter;
    const auto daemon = startWithLockedLoginKeyring(prompter);
    LibsecretStore store(SecretServiceLimits{.prompt = 500ms});
    prompter.answerAfter(20s);
    prompter.typePassword(loginPassword);
    KeychainStatus status = keychainSuccess;
    const std::chrono::milliseconds held =
        timed([&] { status = store.add(service, QStringLiteral("token"), "t0ken", nullptr); });
    EXPECT_EQ(status, keychainInteractionNotAllowed);
    EXPECT_LE(held, 2000ms);
}

TEST_F(PrivateKeyring, RequestsStartedOnSeveralThreadsShareTheStoreSafely)
{
    KeyringDaemon daemon(m_folder.path(), loginPassword);
    ASSERT_TRUE(daemon.running());
    // No store yet: the threads' first requests make the one they all use.
    use(nullptr);

    constexpr int threadCount = 8;
    constexpr int rounds = 6;
    std::vector<QStringList> unexpected(threadCount);
    std::vector<std::thread> threads;
    for (int index = 0; index < threadCount; ++index) {
        threads.emplace_back([index, &unexpected] {
            const QString own = QStringLiteral("account %1").arg(index);
            const QString shared = QStringLiteral("shared account");
            const auto expect = [&](const char *step, KeychainStatus status, std::initializer_list<KeychainStatus> allowed) {
                if (std::find(allowed.begin(), allowed.end(), status) == allowed.end())
                    unexpected[index] << QStringLiteral("%1: %2").arg(QLatin1String(step)).arg(status);
            };
            for (int round = 0; round < rounds; ++round) {
                const QByteArray data = own.toUtf8() + ' ' + QByteArray::number(round);
                expect("add", keychainAdd(KeychainQuery{.service = service, .account = own, .data = data}),
                       {keychainSuccess});
                KeychainResult found;
                expect("find", keychainCopyMatching(KeychainQuery{.service = service, .account = own, .returnData = true}, &found),
                       {keychainSuccess});
                if (found.data != data)
                    unexpected[index] << QStringLiteral("find: other data");
                expect("update", keychainUpdate(KeychainQuery{.service = service, .account = own}, data + '!'),
                       {keychainSuccess});
                expect("remove", keychainDelete(KeychainQuery{.service = service, .account = own}), {keychainSuccess});
                // The other threads add and remove this one too.
                expect("add shared", keychainAdd(KeychainQuery{.service = service, .account = shared, .data = data}),
                       {keychainSuccess, keychainDuplicateItem});
                expect("remove shared", keychainDelete(KeychainQuery{.service = service, .account = shared}),
                       {keychainSuccess, keychainItemNotFound});
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    for (int index = 0; index < threadCount; ++index)
        EXPECT_TRUE(unexpected[index].isEmpty()) << "thread " << index << ": " << unexpected[index].join(", ").toStdString();
}

} // namespace

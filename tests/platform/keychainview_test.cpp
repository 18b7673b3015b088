#include "heldlookups.h"

#include "platform/keychain/keychain.h"
#include "platform/keychain/keychainview.h"
#include "platform/keychain/memorysecretstore.h"

#include <gtest/gtest.h>

#include <memory>

using namespace morvane;
using Operation = MemorySecretStore::Operation;

namespace {

const QString service = QStringLiteral("app.morvane.tests");
const QString password = QStringLiteral("vpnPassword");

// A view over a memory store of its own, with "vpnPassword" as its one password.
class KeychainViewTest : public testing::Test {
protected:
    KeychainViewTest()
    {
        auto memory = std::make_unique<MemorySecretStore>();
        store = memory.get();
        view = std::make_unique<KeychainView>(std::move(memory), service, QSet<QString>{password});
    }

    KeychainStatus find(const QString &account, StoredSecret *found = nullptr)
    {
        return view->find(service, account, found);
    }

    QByteArray add(const QString &account, const QByteArray &data)
    {
        QByteArray reference;
        EXPECT_EQ(store->add(service, account, data, &reference), keychainSuccess);
        return reference;
    }

    MemorySecretStore *store;
    std::unique_ptr<KeychainView> view;
};

TEST_F(KeychainViewTest, AnItemOnceReadOrWrittenIsAnsweredWithoutAskingTheStore)
{
    const QByteArray reference = add(QStringLiteral("token"), "tok");
    StoredSecret found;
    ASSERT_EQ(find(QStringLiteral("token"), &found), keychainSuccess);
    EXPECT_EQ(find(QStringLiteral("email")), keychainItemNotFound);
    const int requests = store->requestCount();

    ASSERT_EQ(find(QStringLiteral("token"), &found), keychainSuccess);
    EXPECT_EQ(found.data, QByteArray("tok"));
    EXPECT_EQ(found.persistentReference, reference);
    EXPECT_EQ(find(QStringLiteral("email")), keychainItemNotFound);
    EXPECT_EQ(store->requestCount(), requests);

    // Writes through the view are what it knows from then on.
    ASSERT_EQ(view->update(service, QStringLiteral("token"), "tok2"), keychainSuccess);
    ASSERT_EQ(view->add(service, QStringLiteral("email"), "ann@example.com", nullptr), keychainSuccess);
    ASSERT_EQ(view->remove(service, QStringLiteral("server")), keychainItemNotFound);
    const int afterWrites = store->requestCount();
    ASSERT_EQ(find(QStringLiteral("token"), &found), keychainSuccess);
    EXPECT_EQ(found.data, QByteArray("tok2"));
    EXPECT_EQ(found.persistentReference, reference) << "an update keeps the item";
    ASSERT_EQ(find(QStringLiteral("email"), &found), keychainSuccess);
    EXPECT_EQ(found.data, QByteArray("ann@example.com"));
    EXPECT_EQ(find(QStringLiteral("server")), keychainItemNotFound);
    ASSERT_EQ(view->remove(service, QStringLiteral("token")), keychainSuccess);
    EXPECT_EQ(find(QStringLiteral("token")), keychainItemNotFound);
    EXPECT_EQ(store->requestCount(), afterWrites + 1) << "only the removal itself";

    // Other services' items are not the view's.
    EXPECT_EQ(view->find(QStringLiteral("other.service"), QStringLiteral("token"), nullptr), keychainItemNotFound);
    EXPECT_EQ(view->find(QStringLiteral("other.service"), QStringLiteral("token"), nullptr), keychainItemNotFound);
    EXPECT_EQ(store->requestCount(), afterWrites + 3);
}

TEST_F(KeychainViewTest, AReadThatFailedIsAskedAgainAndNeverTakenForAMissingItem)
{
    add(QStringLiteral("token"), "tok");
    store->failOperation(Operation::Lookup, keychainInteractionNotAllowed);
    EXPECT_EQ(find(QStringLiteral("token")), keychainInteractionNotAllowed);
    EXPECT_EQ(find(QStringLiteral("email")), keychainInteractionNotAllowed);

    store->reset();
    add(QStringLiteral("token"), "tok");
    StoredSecret found;
    EXPECT_EQ(find(QStringLiteral("token"), &found), keychainSuccess);
    EXPECT_EQ(found.data, QByteArray("tok"));
    EXPECT_EQ(find(QStringLiteral("email")), keychainItemNotFound);

    // A write the store refused changes nothing of what the view knows.
    store->failOperation(Operation::Update, keychainNotAvailable);
    EXPECT_EQ(view->update(service, QStringLiteral("token"), "new"), keychainNotAvailable);
    EXPECT_EQ(find(QStringLiteral("token"), &found), keychainSuccess);
    EXPECT_EQ(found.data, QByteArray("tok"));
}

// The password is read for whoever asks, each time, and only a digest of it stays: enough to see
// that storing the same password again would change nothing.
TEST_F(KeychainViewTest, APasswordIsNotKeptButAnUnchangedOneIsKnownToBeHeld)
{
    const QByteArray reference = add(password, "s3cret");
    EXPECT_FALSE(view->referenceIfHolding(service, password, "s3cret")) << "not read yet";
    view->fillInBackground({password});
    view->waitForBackgroundReads();
    EXPECT_EQ(view->referenceIfHolding(service, password, "s3cret"), reference);
    EXPECT_FALSE(view->referenceIfHolding(service, password, "other"));

    const int requests = store->requestCount();
    StoredSecret found;
    ASSERT_EQ(find(password, &found), keychainSuccess);
    EXPECT_EQ(found.data, QByteArray("s3cret"));
    EXPECT_EQ(found.persistentReference, reference);
    EXPECT_EQ(store->requestCount(), requests + 1);

    // Through the keychain, as the program writes: the view in place of the test's store until
    // the end (EXPECT only, so that the test's store always comes back).
    Keychain keychain(service);
    std::unique_ptr<SecretStore> previous = installSecretStore(std::move(view));
    const int writes = store->writeCount();
    keychain.set(QStringLiteral("s3cret"), password);
    EXPECT_EQ(store->writeCount(), writes);
    keychain.set(QStringLiteral("changed"), password);
    EXPECT_EQ(store->writeCount(), writes + 1);
    EXPECT_EQ(store->storedData(service, password), QByteArray("changed"));
    keychain.set(QStringLiteral("changed"), password);
    EXPECT_EQ(store->writeCount(), writes + 1);
    installSecretStore(std::move(previous));
}

TEST_F(KeychainViewTest, ChangesTheStoreReportsAreReadInTheBackground)
{
    const QByteArray token = add(QStringLiteral("token"), "tok");
    view->fillInBackground({QStringLiteral("token"), QStringLiteral("email"), QStringLiteral("server")});
    view->waitForBackgroundReads();

    // Changed from outside: the view reads the item it knows by its reference again.
    ASSERT_EQ(store->update(service, QStringLiteral("token"), "outside"), keychainSuccess);
    view->itemChanged(token);
    view->waitForBackgroundReads();
    StoredSecret found;
    ASSERT_EQ(find(QStringLiteral("token"), &found), keychainSuccess);
    EXPECT_EQ(found.data, QByteArray("outside"));

    // A new item of unknown path: every item known to be missing is read again.
    const QByteArray email = add(QStringLiteral("email"), "ann@example.com");
    view->itemChanged(email);
    view->waitForBackgroundReads();
    ASSERT_EQ(find(QStringLiteral("email"), &found), keychainSuccess);
    EXPECT_EQ(found.data, QByteArray("ann@example.com"));
    EXPECT_EQ(find(QStringLiteral("server")), keychainItemNotFound);

    // Deleted: known at once, without asking.
    ASSERT_EQ(store->remove(service, QStringLiteral("token")), keychainSuccess);
    const int requests = store->requestCount();
    view->itemDeleted(token);
    EXPECT_EQ(find(QStringLiteral("token")), keychainItemNotFound);
    EXPECT_EQ(store->requestCount(), requests);

    // After a restart of the service everything known is read again.
    ASSERT_EQ(store->update(service, QStringLiteral("email"), "bob@example.com"), keychainSuccess);
    view->storeRestarted();
    view->waitForBackgroundReads();
    ASSERT_EQ(find(QStringLiteral("email"), &found), keychainSuccess);
    EXPECT_EQ(found.data, QByteArray("bob@example.com"));
}

// The agent reads the VPN password without prompting when NetworkManager allows no interaction:
// the view must not turn that into a lookup that unlocks the keyring.
TEST_F(KeychainViewTest, APasswordReadWithoutPromptReachesTheStoreWithoutPrompt)
{
    add(password, "s3cret");
    StoredSecret found;
    ASSERT_EQ(find(password, &found), keychainSuccess);
    store->lock();

    EXPECT_EQ(view->findWithoutPrompt(service, password, &found), keychainInteractionNotAllowed);
    EXPECT_EQ(store->unlockPrompts(), 0);
    ASSERT_EQ(find(password, &found), keychainSuccess);
    EXPECT_EQ(store->unlockPrompts(), 1);
    ASSERT_EQ(view->findWithoutPrompt(service, password, &found), keychainSuccess);
    EXPECT_EQ(found.data, QByteArray("s3cret"));
}

// A read that started before a write must not put the old value back after it.
TEST(KeychainViewRace, AReadUnderWayWhenAWriteLandsIsDropped)
{
    auto held = std::make_unique<test::HeldLookups>();
    test::HeldLookups *store = held.get();
    ASSERT_EQ(store->add(service, QStringLiteral("server"), "old.example", nullptr), keychainSuccess);
    KeychainView view(std::move(held), service, {});

    view.fillInBackground({QStringLiteral("server")});
    store->awaitLookup(); // it has read "old.example" and waits to hand it over
    EXPECT_EQ(view.update(service, QStringLiteral("server"), "new.example"), keychainSuccess);
    store->release();
    view.waitForBackgroundReads();

    StoredSecret found;
    ASSERT_EQ(view.find(service, QStringLiteral("server"), &found), keychainSuccess);
    EXPECT_EQ(found.data, QByteArray("new.example"));
}

} // namespace

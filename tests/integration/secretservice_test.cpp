/*
 * Exercises the keychain functions, the Keychain wrapper, Preferences and KeychainView against a
 * running Secret Service, with LibsecretStore installed as the process's secret store. Each test's
 * SetUp unlocks the default collection if needed, deletes items left under the test service and
 * the bundle identifier, and swaps in a fresh LibsecretStore; TearDown puts the previous store
 * back. A SecretServiceProbe checks the results from outside, through item object paths and the
 * lock state, and makes changes the way another client would. The last test repeats full round
 * trips and compares heap bytes and open descriptors before and after.
 */
#include "platform/keychain/keychain.h"
#include "platform/keychain/keychainerror.h"
#include "platform/keychain/keychainitems.h"
#include "platform/keychain/keychainview.h"
#include "platform/keychain/keychainviewupdater.h"
#include "platform/keychain/secretservice/libsecretstore.h"
#include "platform/keychain/secretstore.h"
#include "service/preferences.h"

#include <QByteArray>
#include <QDir>
#include <QTest>

// GLib's headers name a struct member "signals", which Qt defines as a keyword.
#undef signals
#define SECRET_API_SUBJECT_TO_CHANGE
#include <libsecret/secret.h>

#include <gtest/gtest.h>

#include <memory>

#include <malloc.h>

using namespace morvane;

namespace {

// Every test item carries this service attribute, and SetUp deletes all items with it so each test
// starts from none.
const QString service = QStringLiteral("app.morvane.integration-tests");
// Preferences store their items under this service name instead, so SetUp clears it as well.
const QString bundleIdentifier = QStringLiteral(MORVANE_BUNDLE_ID);

// Reaches the Secret Service on a connection of its own, to see and steer what the store under
// test can't: the lock state and the items as any other client sees them.
class SecretServiceProbe {
public:
    // On failure this records a test failure instead of throwing, and available() then reports
    // false so SetUp can stop before touching the service.
    SecretServiceProbe()
    {
        g_autoptr(GError) error = nullptr;
        m_service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
        if (!m_service)
            ADD_FAILURE() << "no Secret Service (run through tests/support/with-secret-service): " << error->message;
    }
    // Drops the reference taken in the constructor; g_clear_object does nothing when the
    // constructor got none.
    ~SecretServiceProbe() { g_clear_object(&m_service); }

    // Copies are forbidden because two probes would release the same service reference twice.
    SecretServiceProbe(const SecretServiceProbe &) = delete;
    SecretServiceProbe &operator=(const SecretServiceProbe &) = delete;

    bool available() const { return m_service != nullptr; }

    // Resolves the default alias to the collection's object path; errors are discarded, so an
    // unreadable alias gives an empty array.
    QByteArray defaultCollectionPath() const
    {
        g_autofree gchar *path =
            secret_service_read_alias_dbus_path_sync(m_service, SECRET_COLLECTION_DEFAULT, nullptr, nullptr);
        return path;
    }

    // An ASSERT inside a void helper only ends the helper, not the test, so callers confirm the
    // outcome themselves, as the lock test does with defaultCollectionLocked.
    void lockDefaultCollection() const
    {
        const QByteArray path = defaultCollectionPath();
        // The libsecret call takes a NULL-terminated array of paths.
        const gchar *paths[] = {path.constData(), nullptr};
        g_auto(GStrv) locked = nullptr;
        g_autoptr(GError) error = nullptr;
        secret_service_lock_dbus_paths_sync(m_service, paths, nullptr, &locked, &error);
        ASSERT_FALSE(error) << error->message;
    }

    // Unlocking through the Secret Service would ask for the password in a prompt, which has no
    // display here; the keyring daemon takes the password directly on its own interface.
    void unlockDefaultCollection() const
    {
        // An empty password fails the test here instead of sending an empty master password to the
        // daemon.
        const QByteArray password = qgetenv("MORVANE_TEST_KEYRING_PASSWORD");
        ASSERT_FALSE(password.isEmpty()) << "run through tests/support/with-secret-service";
        // The raw calls below go over the bus connection the libsecret proxy already holds.
        GDBusConnection *bus = g_dbus_proxy_get_connection(G_DBUS_PROXY(m_service));
        g_autoptr(GError) error = nullptr;
        // A plain session sends the secret as raw bytes; the reply holds an output variant and the
        // new session's object path.
        g_autoptr(GVariant) opened = g_dbus_connection_call_sync(
            bus, "org.freedesktop.secrets", "/org/freedesktop/secrets", "org.freedesktop.Secret.Service",
            "OpenSession", g_variant_new("(sv)", "plain", g_variant_new_string("")), G_VARIANT_TYPE("(vo)"),
            G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
        ASSERT_TRUE(opened) << error->message;
        const gchar *session = nullptr;
        g_autoptr(GVariant) output = nullptr;
        // The &o format borrows the session path from opened, so opened must outlive the use of
        // session below.
        g_variant_get(opened, "(v&o)", &output, &session);
        // Builds a Secret struct of session path, empty parameters, password bytes and content
        // type; it is floating and is consumed by the g_variant_new of the next call, so it is not
        // freed here.
        GVariant *secret = g_variant_new(
            "(o@ay@ays)", session, g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1),
            g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, password.constData(), password.size(), 1), "text/plain");
        // A null reply means the daemon refused the password, and the assertion ends the helper
        // with the message.
        g_autoptr(GVariant) unlocked = g_dbus_connection_call_sync(
            bus, "org.freedesktop.secrets", "/org/freedesktop/secrets",
            "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface", "UnlockWithMasterPassword",
            g_variant_new("(o@(oayays))", defaultCollectionPath().constData(), secret), nullptr,
            G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
        ASSERT_TRUE(unlocked) << error->message;
    }

    // If no proxy can be built for the collection, it is reported as unlocked, so SetUp would then
    // skip the unlock.
    bool defaultCollectionLocked() const
    {
        g_autoptr(SecretCollection) collection =
            secret_collection_new_for_dbus_path_sync(m_service, defaultCollectionPath().constData(),
                                                     SECRET_COLLECTION_NONE, nullptr, nullptr);
        return collection && secret_collection_get_locked(collection);
    }

    // The unlocked items whose attributes include service=`itemService`, of whatever schema.
    QList<QByteArray> itemPaths(const QString &itemService, const QString &account = QString()) const
    {
        // The table frees both keys and values, so the g_strdup copies go with it; without an
        // account only the service is matched, so items of every account come back.
        g_autoptr(GHashTable) attributes = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
        g_hash_table_insert(attributes, g_strdup("service"), g_strdup(itemService.toUtf8().constData()));
        if (!account.isNull())
            g_hash_table_insert(attributes, g_strdup("account"), g_strdup(account.toUtf8().constData()));
        g_auto(GStrv) unlocked = nullptr;
        // Only the unlocked paths are requested, so while the collection is locked the list is
        // empty.
        secret_service_search_for_dbus_paths_sync(m_service, nullptr, attributes, nullptr, &unlocked, nullptr,
                                                  nullptr);
        QList<QByteArray> paths;
        // The array is null when nothing matched; each path is copied before the g_auto array is
        // freed.
        for (gchar **path = unlocked; path && *path; ++path)
            paths << *path;
        return paths;
    }

    // Changes the item's label, which the service announces (a new secret it does not).
    void relabel(const QByteArray &path, const char *label) const
    {
        // The view test calls this after a secret-only update so that the service emits a change
        // signal for the item.
        g_autoptr(GError) error = nullptr;
        g_autoptr(SecretItem) item =
            secret_item_new_for_dbus_path_sync(m_service, path.constData(), SECRET_ITEM_NONE, nullptr, &error);
        ASSERT_TRUE(item) << error->message;
        ASSERT_TRUE(secret_item_set_label_sync(item, label, nullptr, &error)) << error->message;
    }

    // Deletion errors are ignored so a path that vanished meanwhile does not stop cleanup; items
    // of a locked collection are not found by itemPaths and stay.
    void deleteItems(const QString &itemService) const
    {
        for (const QByteArray &path : itemPaths(itemService))
            secret_service_delete_item_dbus_path_sync(m_service, path.constData(), nullptr, nullptr);
    }

private:
    // Null when the constructor could not reach the service; every helper except available()
    // dereferences it.
    SecretService *m_service = nullptr;
};

// Bytes the process has allocated and not freed, over all of malloc's arenas (the D-Bus worker
// thread allocates in one of its own).
qint64 heapInUse()
{
    // uordblks counts bytes in use in the arenas and hblkhd those in separately mapped large
    // blocks; their sum covers both kinds of allocation.
    const struct mallinfo2 usage = mallinfo2();
    return qint64(usage.uordblks + usage.hblkhd);
}

qint64 openFileDescriptors()
{
    // Each entry of /proc/self/fd is a link for one open descriptor; System keeps links whose
    // targets are sockets or pipes, which would otherwise be filtered out.
    return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System).size();
}

class SecretServiceKeychain : public testing::Test {
protected:
    void SetUp() override
    {
        // A failed ASSERT here ends SetUp and skips the body, leaving m_previousStore empty for
        // TearDown.
        ASSERT_TRUE(m_probe.available());
        // A test that stopped half-way may have left the collection locked or items behind.
        if (m_probe.defaultCollectionLocked())
            m_probe.unlockDefaultCollection();
        m_probe.deleteItems(service);
        m_probe.deleteItems(bundleIdentifier);
        // installSecretStore hands back the store it replaces, which TearDown reinstalls.
        m_previousStore = installSecretStore(std::make_unique<LibsecretStore>());
    }

    void TearDown() override
    {
        if (m_previousStore) // SetUp may have stopped before it swapped the stores
            installSecretStore(std::move(m_previousStore));
    }

    // Looks an item up by service and account and asks for both its bytes and its reference.
    static KeychainQuery itemQuery(const QString &account)
    {
        return KeychainQuery{.service = service, .account = account, .returnData = true, .returnPersistentReference = true};
    }

    // Additions carry the data and ask only for the reference back.
    static KeychainQuery addition(const QString &account, const QByteArray &data)
    {
        return KeychainQuery{.service = service, .account = account, .data = data, .returnPersistentReference = true};
    }

    // Protected so test bodies can use it; constructed before SetUp, so the service is already
    // open when SetUp runs.
    SecretServiceProbe m_probe;

private:
    // Set only between SetUp and TearDown.
    std::unique_ptr<SecretStore> m_previousStore;
};

TEST_F(SecretServiceKeychain, AnAddedItemIsFoundByItsAttributesAndItsObjectPathIsTheReference)
{
    // Starting with a miss shows that SetUp left nothing under this account.
    EXPECT_EQ(keychainCopyMatching(itemQuery(QStringLiteral("vpnPassword"))), keychainItemNotFound);

    KeychainResult added;
    ASSERT_EQ(keychainAdd(addition(QStringLiteral("vpnPassword"), "s3cret"), &added), keychainSuccess);
    ASSERT_TRUE(added.persistentReference.has_value());
    // The reference is the item's own D-Bus object path, which lies below the default collection's
    // path plus a slash.
    EXPECT_TRUE(added.persistentReference->startsWith(m_probe.defaultCollectionPath() + '/'))
        << added.persistentReference->toStdString();
    // The probe, searching by attributes, must see exactly that one path.
    EXPECT_EQ(m_probe.itemPaths(service, QStringLiteral("vpnPassword")), QList<QByteArray>{*added.persistentReference});

    KeychainResult found;
    ASSERT_EQ(keychainCopyMatching(itemQuery(QStringLiteral("vpnPassword")), &found), keychainSuccess);
    EXPECT_EQ(found.data, QByteArray("s3cret"));
    EXPECT_EQ(found.persistentReference, added.persistentReference);

    // A second add for the same service and account is refused and leaves a single item.
    EXPECT_EQ(keychainAdd(addition(QStringLiteral("vpnPassword"), "again")), keychainDuplicateItem);
    EXPECT_EQ(m_probe.itemPaths(service).size(), 1);
    EXPECT_EQ(keychainCopyMatching(itemQuery(QStringLiteral("other account"))), keychainItemNotFound);
}

// The VPN service's agent reads the password by the reference in the profile: that reference
// reaches the items the keychain wrote and nothing else in the user's keyring.
TEST_F(SecretServiceKeychain, AReferenceFindsOnlyItemsTheKeychainWrote)
{
    KeychainResult added;
    ASSERT_EQ(keychainAdd(addition(QStringLiteral("vpnPassword"), "s3cret"), &added), keychainSuccess);
    const auto byReference = [](const QByteArray &reference, KeychainResult *found = nullptr) {
        KeychainQuery query;
        query.returnData = true;
        query.persistentReference = reference;
        return keychainCopyMatching(query, found);
    };
    KeychainResult found;
    ASSERT_EQ(byReference(*added.persistentReference, &found), keychainSuccess);
    EXPECT_EQ(found.data, QByteArray("s3cret"));

    // A schema the keychain does not use stores an item with the same service attribute, so a
    // search by that attribute alone matches both items.
    static const SecretSchema otherProgram = {
        "org.example.OtherProgram", SECRET_SCHEMA_NONE, {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}}, 0,
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    g_autoptr(GError) error = nullptr;
    ASSERT_TRUE(secret_password_store_sync(&otherProgram, SECRET_COLLECTION_DEFAULT, "other", "not yours", nullptr,
                                           &error, "service", service.toUtf8().constData(), nullptr));
    QList<QByteArray> foreign = m_probe.itemPaths(service);
    // Removing the keychain's own path leaves exactly the item the other schema wrote.
    foreign.removeAll(*added.persistentReference);
    ASSERT_EQ(foreign.size(), 1);
    EXPECT_EQ(byReference(foreign.first()), keychainItemNotFound);

    // A string that is no object path is reported as not found, not as another error.
    EXPECT_EQ(byReference("not a path"), keychainItemNotFound);
    ASSERT_EQ(keychainDelete(itemQuery(QStringLiteral("vpnPassword"))), keychainSuccess);
    // After deletion the old path no longer resolves.
    EXPECT_EQ(byReference(*added.persistentReference), keychainItemNotFound);
}

TEST_F(SecretServiceKeychain, AnUpdateRewritesTheBytesInPlace)
{
    KeychainResult added;
    ASSERT_EQ(keychainAdd(addition(QStringLiteral("vpnPassword"), "first"), &added), keychainSuccess);

    // Covers changed text, empty bytes, bytes with a NUL and 0xff (length 10 passed so the NUL
    // does not end the array) and non-ASCII UTF-8 text.
    for (const QByteArray &data : {QByteArray("second"), QByteArray(), QByteArray("\x00\xff\x01 binary", 10),
                                   QByteArray("Z\xc3\xbcrich \xc2\xae")}) {
        // The hex dump names the failing case, since one case holds unprintable bytes.
        SCOPED_TRACE(data.toHex().toStdString());
        ASSERT_EQ(keychainUpdate(itemQuery(QStringLiteral("vpnPassword")), data), keychainSuccess);
        KeychainResult found;
        ASSERT_EQ(keychainCopyMatching(itemQuery(QStringLiteral("vpnPassword")), &found), keychainSuccess);
        EXPECT_EQ(found.data, data);
        // An unchanged reference shows the bytes were rewritten on the same item rather than on a
        // replacement.
        EXPECT_EQ(found.persistentReference, added.persistentReference);
    }
    // Updating an absent account reports not found and does not create an item.
    EXPECT_EQ(keychainUpdate(itemQuery(QStringLiteral("absent")), "x"), keychainItemNotFound);
}

TEST_F(SecretServiceKeychain, ARemovedItemIsGone)
{
    ASSERT_EQ(keychainAdd(addition(QStringLiteral("token"), "abc")), keychainSuccess);
    ASSERT_EQ(keychainDelete(itemQuery(QStringLiteral("token"))), keychainSuccess);
    EXPECT_TRUE(m_probe.itemPaths(service).isEmpty());
    EXPECT_EQ(keychainCopyMatching(itemQuery(QStringLiteral("token"))), keychainItemNotFound);
    // A second delete of the same item reports not found.
    EXPECT_EQ(keychainDelete(itemQuery(QStringLiteral("token"))), keychainItemNotFound);
}

TEST_F(SecretServiceKeychain, ALockedCollectionIsReportedAsInteractionNotAllowed)
{
    KeychainResult added;
    ASSERT_EQ(keychainAdd(addition(QStringLiteral("vpnPassword"), "s3cret"), &added), keychainSuccess);
    m_probe.lockDefaultCollection();
    ASSERT_TRUE(m_probe.defaultCollectionLocked());

    EXPECT_EQ(keychainCopyMatching(itemQuery(QStringLiteral("vpnPassword"))), keychainInteractionNotAllowed);
    // Even an account never stored is reported as locked, not as missing: nothing in a locked
    // collection can be searched.
    EXPECT_EQ(keychainCopyMatching(itemQuery(QStringLiteral("never stored"))), keychainInteractionNotAllowed);
    EXPECT_EQ(keychainAdd(addition(QStringLiteral("never stored"), "x")), keychainInteractionNotAllowed);
    EXPECT_EQ(keychainUpdate(itemQuery(QStringLiteral("vpnPassword")), "x"), keychainInteractionNotAllowed);
    EXPECT_EQ(keychainDelete(itemQuery(QStringLiteral("vpnPassword"))), keychainInteractionNotAllowed);

    Keychain keychain(service);
    // Keychain::get turns the locked status into an empty optional, while set throws a
    // KeychainError carrying that status.
    EXPECT_FALSE(keychain.get(QStringLiteral("vpnPassword")).has_value());
    try {
        keychain.set(QStringLiteral("x"), QStringLiteral("vpnPassword"));
        ADD_FAILURE() << "a write to a locked collection went through";
    } catch (const KeychainError &error) {
        EXPECT_EQ(error.status(), keychainInteractionNotAllowed);
    }

    m_probe.unlockDefaultCollection();
    KeychainResult found;
    ASSERT_EQ(keychainCopyMatching(itemQuery(QStringLiteral("vpnPassword")), &found), keychainSuccess);
    EXPECT_EQ(found.data, QByteArray("s3cret"));
    EXPECT_EQ(found.persistentReference, added.persistentReference);
    // After the unlock an absent item gives not found again, so no lock state may have been kept
    // from the earlier calls.
    EXPECT_EQ(keychainCopyMatching(itemQuery(QStringLiteral("never stored"))), keychainItemNotFound)
        << "the lock state must be read afresh";
}

TEST_F(SecretServiceKeychain, TheKeychainRoundTripsTextsAndKeepsTheItemAcrossWrites)
{
    Keychain keychain(service);
    keychain.set(QStringLiteral("user@example.com"), QStringLiteral("email"));
    EXPECT_EQ(keychain.get(QStringLiteral("email")), QStringLiteral("user@example.com"));
    const QList<QByteArray> paths = m_probe.itemPaths(service, QStringLiteral("email"));
    ASSERT_EQ(paths.size(), 1);

    // An empty text is stored as an empty item, not treated as removal: the same single path
    // remains.
    keychain.set(QString(), QStringLiteral("email"));
    EXPECT_EQ(keychain.get(QStringLiteral("email")), QString());
    EXPECT_EQ(m_probe.itemPaths(service, QStringLiteral("email")), paths);

    keychain.remove(QStringLiteral("email"));
    EXPECT_FALSE(keychain.get(QStringLiteral("email")).has_value());
    // Removing an item that is already gone does not throw.
    EXPECT_NO_THROW(keychain.remove(QStringLiteral("email")));
}

TEST_F(SecretServiceKeychain, PreferencesKeepTheirItemsUnderTheBundleIdentifier)
{
    // Preferences store the token under the bundle identifier with account token; setting nullopt
    // deletes that item.
    Preferences::setToken(QStringLiteral("t0ken"));
    EXPECT_EQ(Preferences::token(), QStringLiteral("t0ken"));
    EXPECT_EQ(m_probe.itemPaths(bundleIdentifier, QStringLiteral("token")).size(), 1);
    Preferences::setToken(std::nullopt);
    EXPECT_FALSE(Preferences::token().has_value());
    EXPECT_TRUE(m_probe.itemPaths(bundleIdentifier).isEmpty());
}

// Another program's changes to our items reach the view through the service's signals: each
// answer below comes from memory, which only a signal can have brought up to date. gnome-keyring
// announces an item's creation, its deletion and a change of its label or attributes, but not a
// new secret; the view reads the secret again with the announced change.
TEST_F(SecretServiceKeychain, TheViewFollowsWhatAnotherClientDoesToTheItems)
{
    // The view has a store of its own, and the updater listens on the session bus to bring it up
    // to date.
    KeychainView view(std::make_unique<LibsecretStore>(), service, {});
    const KeychainViewUpdater updater(view, QDBusConnection::sessionBus());
    // A second store makes changes the way another program would.
    LibsecretStore otherClient;
    const QString email = QStringLiteral("email");
    StoredSecret found;
    ASSERT_EQ(view.find(service, email, &found), keychainItemNotFound);

    QByteArray path;
    ASSERT_EQ(otherClient.add(service, email, "ann@example.com", &path), keychainSuccess);
    // qWaitFor runs the event loop for up to 5000 ms, which lets the service's signals reach the
    // updater.
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.find(service, email, &found) == keychainSuccess; }, 5000));
    EXPECT_EQ(found.data, QByteArray("ann@example.com"));

    ASSERT_EQ(otherClient.update(service, email, "bob@example.com"), keychainSuccess);
    // The update alone sends no signal; the relabel produces one, and with it the view reads the
    // new secret.
    m_probe.relabel(path, "relabelled");
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return view.find(service, email, &found) == keychainSuccess && found.data == "bob@example.com";
    }, 5000));

    ASSERT_EQ(otherClient.remove(service, email), keychainSuccess);
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.find(service, email, &found) == keychainItemNotFound; }, 5000));
    // Lets reads the view started in the background finish before the view, updater and stores are
    // destroyed at scope end.
    view.waitForBackgroundReads();
}

} // namespace

// Whatever a request allocates or opens is let go once it is answered, however many requests come:
// replies, D-Bus signals, main contexts and the objects met on the way must not pile up for the
// life of the program.
TEST_F(SecretServiceKeychain, RequestsLeaveNoMemoryOrDescriptorsBehind)
{
    // One round trip adds, reads by reference and by attributes, updates and deletes, so the item
    // count returns to zero each time.
    const auto roundTrip = [](int round) {
        KeychainResult added;
        if (keychainAdd(addition(QStringLiteral("vpnPassword"), "s3cret"), &added) != keychainSuccess)
            return false;
        KeychainQuery byReference;
        byReference.returnData = true;
        byReference.persistentReference = added.persistentReference;
        return keychainCopyMatching(byReference) == keychainSuccess
            && keychainCopyMatching(itemQuery(QStringLiteral("vpnPassword"))) == keychainSuccess
            && keychainUpdate(itemQuery(QStringLiteral("vpnPassword")), QByteArray::number(round)) == keychainSuccess
            && keychainDelete(itemQuery(QStringLiteral("vpnPassword"))) == keychainSuccess;
    };
    // The first requests open the connection and fill caches that are kept on purpose.
    for (int round = 0; round < 50; ++round)
        ASSERT_TRUE(roundTrip(round));
    // Measured only after the warm-up rounds, so the connection and its caches are already in the
    // baseline.
    const qint64 descriptorsBefore = openFileDescriptors();
    const qint64 before = heapInUse();
    // A limit of 65536 bytes over 300 rounds allows about 218 bytes per round trip.
    constexpr int rounds = 300;
    for (int round = 0; round < rounds; ++round)
        ASSERT_TRUE(roundTrip(round));
    EXPECT_EQ(openFileDescriptors(), descriptorsBefore);
    // A zero baseline means mallinfo2 reports nothing for this allocator, so only the descriptor
    // check can count.
    if (before == 0)
        GTEST_SKIP() << "the allocator in use does not report what it holds";
    // What a single kept reply per round trip would add; a few bytes per request are the
    // allocator's and GLib's own bookkeeping.
    EXPECT_LT(heapInUse() - before, 64 * 1024) << "bytes per round trip: " << (heapInUse() - before) / rounds;
}


/*
 * Keeps generic-password items in the Secret Service for the SecretStore interface, serving one
 * request at a time under m_mutex. A request by service and account first connects and then calls
 * locate, which searches by the schema's attributes and, when allowed, unlocks the keyring that
 * hides the item and searches once more. Reads then fetch the bytes with a direct GetSecrets call
 * in readSecret, while add, update and remove go through libsecret calls made with the item's or
 * collection's object path. findByReference skips the search: it checks that the path names an
 * item of this schema and unlocks its collection at most once. Every GError ends in the
 * connection's failure(), which turns it into a KeychainStatus.
 */
#include "platform/keychain/secretservice/libsecretstore.h"

#include "platform/keychain/secretservice/secretserviceconnection.h"
#include "platform/keychain/secretserviceschema.h"

namespace morvane {

using namespace secretservice;

namespace {

// Built once, on first use, with thread-safe static initialization; the attribute entries past the
// two set here stay zeroed, which is how libsecret finds the end of the list.
const SecretSchema &genericPasswordSchema()
{
    static const SecretSchema schema = [] {
        SecretSchema made{};
        made.name = secretservice::schemaName;
        made.flags = SECRET_SCHEMA_NONE;
        made.attributes[0] = {secretservice::serviceAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING};
        made.attributes[1] = {secretservice::accountAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING};
        return made;
    }();
    return schema;
}

// The UTF-8 buffers from toUtf8 live until the end of the full expression, which covers the whole
// build call.
Attributes itemAttributes(const QString &service, const QString &account)
{
    return Attributes(secret_attributes_build(&genericPasswordSchema(), secretservice::serviceAttribute,
                                              service.toUtf8().constData(), secretservice::accountAttribute,
                                              account.toUtf8().constData(), nullptr));
}

// What the service keeps of a new item besides its bytes: the label, and the attributes with the
// schema's name among them, as libsecret writes and reads them.
Attributes newItemProperties(const QString &service, const QString &account)
{
    // The schema attribute goes in beside service and account so that readByReference, which
    // compares the item's schema name, accepts the items made here.
    GVariantBuilder attributes;
    g_variant_builder_init(&attributes, G_VARIANT_TYPE("a{ss}"));
    g_variant_builder_add(&attributes, "{ss}", secretservice::serviceAttribute, service.toUtf8().constData());
    g_variant_builder_add(&attributes, "{ss}", secretservice::accountAttribute, account.toUtf8().constData());
    g_variant_builder_add(&attributes, "{ss}", secretservice::schemaAttribute, secretservice::schemaName);
    const QString label = QStringLiteral("%1 (%2)").arg(service, account);
    // Keys are string literals, so the table frees no keys; values are floating variants sunk into
    // owned references, which the table unrefs.
    Attributes properties(g_hash_table_new_full(g_str_hash, g_str_equal, nullptr, GDestroyNotify(g_variant_unref)));
    g_hash_table_insert(properties.get(), gpointer("org.freedesktop.Secret.Item.Label"),
                        g_variant_ref_sink(g_variant_new_string(label.toUtf8().constData())));
    g_hash_table_insert(properties.get(), gpointer("org.freedesktop.Secret.Item.Attributes"),
                        g_variant_ref_sink(g_variant_builder_end(&attributes)));
    return properties;
}

Value secretValue(const QByteArray &data)
{
    // The length is passed explicitly, so bytes after an embedded zero are kept.
    return Value(secret_value_new(data.constData(), data.size(), "text/plain"));
}

} // namespace

LibsecretStore::LibsecretStore()
    : LibsecretStore(SecretServiceLimits{})
{
}

LibsecretStore::LibsecretStore(SecretServiceLimits limits)
    : m_keyring(std::make_unique<SecretServiceConnection>(limits))
{
}

LibsecretStore::~LibsecretStore() = default;

KeychainStatus LibsecretStore::find(const QString &service, const QString &account, StoredSecret *found)
{
    return lookUp(service, account, found, Unlocking::ThroughPrompt);
}

KeychainStatus LibsecretStore::findWithoutPrompt(const QString &service, const QString &account, StoredSecret *found)
{
    return lookUp(service, account, found, Unlocking::Never);
}

KeychainStatus LibsecretStore::lookUp(const QString &service, const QString &account, StoredSecret *found,
                                      Unlocking unlocking)
{
    // The lock covers both the search and the read, so another thread cannot remove or replace the
    // item between them.
    const std::lock_guard lock(m_mutex);
    QByteArray path;
    if (const KeychainStatus status = locate(service, account, &path, unlocking); status != keychainSuccess)
        return status;
    return readSecret(path, found);
}

KeychainStatus LibsecretStore::findByReference(const QByteArray &persistentReference, StoredSecret *found)
{
    const std::lock_guard lock(m_mutex);
    if (const KeychainStatus status = m_keyring->connect(); status != keychainSuccess)
        return status;
    // A string not shaped as a D-Bus object path, for example "abc", is answered as not found
    // without asking the service.
    if (!g_variant_is_object_path(persistentReference.constData()))
        return keychainItemNotFound;
    const KeychainStatus status = readByReference(persistentReference, found);
    // Only these two statuses may mean a locked collection; success and service failures are
    // returned as they are.
    if (status != keychainItemNotFound && status != keychainInteractionNotAllowed)
        return status;
    // A locked keyring may hide its items altogether: unlock the one the reference points into,
    // then look again.
    const QByteArray collection = persistentReference.left(persistentReference.lastIndexOf('/'));
    // False also for a collection the service does not know, so the first status stands.
    if (!m_keyring->collectionLocked(collection))
        return status;
    if (const KeychainStatus unlocked = m_keyring->unlock(collection); unlocked != keychainSuccess)
        return unlocked;
    return readByReference(persistentReference, found);
}

KeychainStatus LibsecretStore::readByReference(const QByteArray &persistentReference, StoredSecret *found)
{
    GError *error = nullptr;
    const GLibPointer<SecretItem> item(itemAt(persistentReference, &error));
    // An unknown object, method, interface or property means the path names nothing, or something
    // that is not an item.
    if (!item && namesNoObject(error)) {
        g_error_free(error);
        return keychainItemNotFound;
    }
    if (!item)
        return m_keyring->failure(error);
    const GLibPointer<gchar, g_free> schema(secret_item_get_schema_name(item.get()));
    // Items written under another schema are reported as not found rather than read.
    if (!schema || qstrcmp(schema.get(), genericPasswordSchema().name) != 0)
        return keychainItemNotFound;
    if (secret_item_get_locked(item.get()))
        return keychainInteractionNotAllowed;
    return readSecret(persistentReference, found);
}

KeychainStatus LibsecretStore::readSecret(const QByteArray &path, StoredSecret *found)
{
    // Asked of the service directly: libsecret's own reading by path (before 0.21.2) keeps every
    // reply it receives, the secret included.
    if (const KeychainStatus status = m_keyring->openSession(); status != keychainSuccess)
        return status;
    const gchar *session = secret_service_get_session_dbus_path(m_keyring->service());
    const gchar *paths[] = {path.constData(), nullptr};
    GError *error = nullptr;
    // The arguments are an array holding the one path, plus the session path; the reply's first
    // child maps each path to its secret.
    const Variant reply(m_keyring->callService("GetSecrets", g_variant_new("(^aoo)", paths, session), &error));
    if (!reply)
        return m_keyring->failure(error);
    const Variant secrets(g_variant_get_child_value(reply.get(), 0));
    // Each secret is a tuple of session, parameters, value and content type, which libsecret
    // decodes with the session's keys.
    const Variant secret(g_variant_lookup_value(secrets.get(), path.constData(), G_VARIANT_TYPE("(oayays)")));
    const Value value(secret ? secret_service_decode_dbus_secret(m_keyring->service(), secret.get()) : nullptr);
    if (!value)
        return keychainItemNotFound; // removed between the search and the read
    // With no `found`, success only confirms that the item exists and can be read.
    if (found) {
        gsize length = 0;
        const gchar *bytes = secret_value_get(value.get(), &length);
        *found = StoredSecret{QByteArray(bytes, qsizetype(length)), path};
    }
    return keychainSuccess;
}

KeychainStatus LibsecretStore::add(const QString &service, const QString &account, const QByteArray &data,
                                   QByteArray *persistentReference)
{
    const std::lock_guard lock(m_mutex);
    // The service itself would happily keep a second item with the same attributes.
    QByteArray existing;
    // A prompt is allowed here so that an item in a locked keyring still counts as a duplicate
    // instead of being created a second time.
    const KeychainStatus status = locate(service, account, &existing, Unlocking::ThroughPrompt);
    if (status == keychainSuccess)
        return keychainDuplicateItem;
    if (status != keychainItemNotFound)
        return status;

    GError *error = nullptr;
    GLibPointer<SecretCollection> collection(m_keyring->defaultCollection(&error));
    // A null collection with no error means that no default alias exists; it is created, and then
    // asked for again.
    if (!collection && !error) {
        if (const KeychainStatus created = m_keyring->createDefaultCollection(); created != keychainSuccess)
            return created;
        collection.reset(m_keyring->defaultCollection(&error));
    }
    if (error)
        return m_keyring->failure(error);
    // The collection may still be missing even after a successful creation.
    if (!collection)
        return keychainNotAvailable;
    // The item is made through the service, with no collection object alive meanwhile: libsecret
    // (before 0.21) keeps, and never frees, a copy of the collection's whole item list each time a
    // collection object it made sees an item come or go.
    const QByteArray collectionPath = g_dbus_proxy_get_object_path(G_DBUS_PROXY(collection.get()));
    // Only the path is kept; the proxy is released before the item is created.
    collection.reset();
    if (const KeychainStatus status = m_keyring->openSession(); status != keychainSuccess)
        return status;
    // The connection supplies the trailing asynchronous arguments to the first lambda and hands
    // the result to the second, which yields the new item's path.
    const GLibPointer<gchar, g_free> itemPath(m_keyring->call(
        &error,
        [&](auto... call) {
            // The temporary properties table and value stay alive until the end of this statement,
            // so they last while the call is started.
            secret_service_create_item_dbus_path(m_keyring->service(), collectionPath.constData(),
                                                 newItemProperties(service, account).get(), secretValue(data).get(),
                                                 SECRET_ITEM_CREATE_NONE, call...);
        },
        [&](GAsyncResult *result) {
            return secret_service_create_item_dbus_path_finish(m_keyring->service(), result, &error);
        }));
    if (!itemPath)
        return m_keyring->failure(error);
    // This path is the reference that findByReference accepts later.
    if (persistentReference)
        *persistentReference = itemPath.get();
    return keychainSuccess;
}

KeychainStatus LibsecretStore::update(const QString &service, const QString &account, const QByteArray &data)
{
    const std::lock_guard lock(m_mutex);
    QByteArray path;
    // Only an existing item is updated; a missing one answers keychainItemNotFound and nothing is
    // created.
    const KeychainStatus located = locate(service, account, &path, Unlocking::ThroughPrompt);
    if (located != keychainSuccess)
        return located;
    // secret_item_set_secret sends the value through the service's session, so one must be open.
    if (const KeychainStatus status = m_keyring->openSession(); status != keychainSuccess)
        return status;
    GError *error = nullptr;
    const GLibPointer<SecretItem> item(itemAt(path, &error));
    if (!item)
        return m_keyring->failure(error);
    const bool written = m_keyring->call(
        &error, [&](auto... call) { secret_item_set_secret(item.get(), secretValue(data).get(), call...); },
        [&](GAsyncResult *result) { return bool(secret_item_set_secret_finish(item.get(), result, &error)); });
    if (!written)
        return m_keyring->failure(error);
    return keychainSuccess;
}

KeychainStatus LibsecretStore::remove(const QString &service, const QString &account)
{
    const std::lock_guard lock(m_mutex);
    QByteArray path;
    const KeychainStatus located = locate(service, account, &path, Unlocking::ThroughPrompt);
    if (located != keychainSuccess)
        return located;
    GError *error = nullptr;
    // The item is deleted by its path, without building an item object.
    const bool deleted = m_keyring->call(
        &error,
        [&](auto... call) { secret_service_delete_item_dbus_path(m_keyring->service(), path.constData(), call...); },
        [&](GAsyncResult *result) {
            return bool(secret_service_delete_item_dbus_path_finish(m_keyring->service(), result, &error));
        });
    if (!deleted)
        return m_keyring->failure(error);
    return keychainSuccess;
}

SecretItem *LibsecretStore::itemAt(const QByteArray &path, GError **error)
{
    // Returns a new reference, which callers wrap in GLibPointer.
    return m_keyring->call(
        error,
        [&](auto... call) {
            secret_item_new_for_dbus_path(m_keyring->service(), path.constData(), SECRET_ITEM_NONE, call...);
        },
        [&](GAsyncResult *result) { return secret_item_new_for_dbus_path_finish(result, error); });
}

KeychainStatus LibsecretStore::locate(const QString &service, const QString &account, QByteArray *path,
                                      Unlocking unlocking)
{
    // Within retryAfter of a failed open, connect answers keychainNotAvailable without trying
    // again.
    if (const KeychainStatus status = m_keyring->connect(); status != keychainSuccess)
        return status;
    QByteArray locked;
    const KeychainStatus status = search(service, account, path, &locked);
    // With Unlocking::Never, the locked status is returned to the caller unchanged.
    if (status != keychainInteractionNotAllowed || unlocking == Unlocking::Never)
        return status;
    if (const KeychainStatus unlocked = m_keyring->unlock(locked); unlocked != keychainSuccess)
        return unlocked;
    // A second search after the unlock; a still-locked result is returned, not retried.
    return search(service, account, path, &locked);
}

KeychainStatus LibsecretStore::search(const QString &service, const QString &account, QByteArray *path,
                                      QByteArray *locked)
{
    GError *error = nullptr;
    gchar **unlockedPaths = nullptr;
    gchar **lockedPaths = nullptr;
    const bool searched = m_keyring->call(
        &error,
        [&](auto... call) {
            secret_service_search_for_dbus_paths(m_keyring->service(), &genericPasswordSchema(),
                                                 itemAttributes(service, account).get(), call...);
        },
        [&](GAsyncResult *result) {
            return bool(secret_service_search_for_dbus_paths_finish(m_keyring->service(), result, &unlockedPaths,
                                                                    &lockedPaths, &error));
        });
    // Both arrays are wrapped before the check, so they are freed on failure too.
    const Strings unlockedItems(unlockedPaths);
    const Strings lockedItems(lockedPaths);
    if (!searched)
        return m_keyring->failure(error);
    // When several items match, the first unlocked one wins.
    if (unlockedItems && unlockedItems.get()[0]) {
        *path = unlockedItems.get()[0];
        return keychainSuccess;
    }
    if (lockedItems && lockedItems.get()[0]) {
        *locked = lockedItems.get()[0];
        return keychainInteractionNotAllowed;
    }
    // With no match at all, the default collection may be hiding its items while locked;
    // missingItemStatus then puts its path in `locked` for locate to unlock.
    return m_keyring->missingItemStatus(locked);
}

} // namespace morvane

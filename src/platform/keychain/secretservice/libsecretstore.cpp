#include "platform/keychain/secretservice/libsecretstore.h"

#include "platform/keychain/secretservice/boundedcall.h"
#include "platform/keychain/secretserviceschema.h"

// GLib's headers name a struct member "signals", which Qt defines as a keyword.
#undef signals
#define SECRET_API_SUBJECT_TO_CHANGE
#include <libsecret/secret.h>

#include <memory>

namespace morvane {

namespace {

template <auto Free>
struct GLibDeleter {
    template <typename T>
    void operator()(T *pointer) const { Free(pointer); }
};

template <typename T, auto Free = g_object_unref>
using GLibPointer = std::unique_ptr<T, GLibDeleter<Free>>;

using Attributes = GLibPointer<GHashTable, g_hash_table_unref>;
using Strings = GLibPointer<gchar *, g_strfreev>;
using Value = GLibPointer<SecretValue, secret_value_unref>;
using Variant = GLibPointer<GVariant, g_variant_unref>;


// The name of the default keyring when this program has to create it.
constexpr const char *defaultCollectionLabel = "Default keyring";

// Starts a call through `start(cancellable, callback, data)` and hands its result to `finish`,
// within `limit`, reporting to `context`. A call that had to be given up fails as one cancelled
// for running out of time.
template <typename Start, typename Finish>
auto bounded(GMainContext *context, std::chrono::milliseconds limit, GError **error, Start start, Finish finish)
{
    BoundedCall call(context, limit);
    start(call.cancellable(), &BoundedCall::finished, call.data());
    GAsyncResult *result = call.result();
    if (!result) {
        g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_CANCELLED, "The Secret Service did not answer.");
        return decltype(finish(result)){};
    }
    return finish(result);
}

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
    GVariantBuilder attributes;
    g_variant_builder_init(&attributes, G_VARIANT_TYPE("a{ss}"));
    g_variant_builder_add(&attributes, "{ss}", secretservice::serviceAttribute, service.toUtf8().constData());
    g_variant_builder_add(&attributes, "{ss}", secretservice::accountAttribute, account.toUtf8().constData());
    g_variant_builder_add(&attributes, "{ss}", secretservice::schemaAttribute, secretservice::schemaName);
    const QString label = QStringLiteral("%1 (%2)").arg(service, account);
    Attributes properties(g_hash_table_new_full(g_str_hash, g_str_equal, nullptr, GDestroyNotify(g_variant_unref)));
    g_hash_table_insert(properties.get(), gpointer("org.freedesktop.Secret.Item.Label"),
                        g_variant_ref_sink(g_variant_new_string(label.toUtf8().constData())));
    g_hash_table_insert(properties.get(), gpointer("org.freedesktop.Secret.Item.Attributes"),
                        g_variant_ref_sink(g_variant_builder_end(&attributes)));
    return properties;
}

Value secretValue(const QByteArray &data)
{
    return Value(secret_value_new(data.constData(), data.size(), "text/plain"));
}

// The service is there, but nothing lives at the path (an item that was deleted, say).
bool namesNoObject(const GError *error)
{
    return error && error->domain == G_DBUS_ERROR
        && (error->code == G_DBUS_ERROR_UNKNOWN_OBJECT || error->code == G_DBUS_ERROR_UNKNOWN_METHOD
            || error->code == G_DBUS_ERROR_UNKNOWN_INTERFACE || error->code == G_DBUS_ERROR_UNKNOWN_PROPERTY);
}

} // namespace

LibsecretStore::LibsecretStore()
    : LibsecretStore(SecretServiceLimits{})
{
}

LibsecretStore::LibsecretStore(SecretServiceLimits limits)
    : m_limits(limits), m_context(g_main_context_new())
{
}

LibsecretStore::~LibsecretStore()
{
    if (m_service)
        g_object_unref(m_service);
    // Let go of what is still queued for the connection's objects.
    while (g_main_context_iteration(m_context, FALSE)) {
    }
    g_main_context_unref(m_context);
}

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
    const std::lock_guard lock(m_mutex);
    QByteArray path;
    if (const KeychainStatus status = locate(service, account, &path, unlocking); status != keychainSuccess)
        return status;
    return readSecret(path, found);
}

KeychainStatus LibsecretStore::findByReference(const QByteArray &persistentReference, StoredSecret *found)
{
    const std::lock_guard lock(m_mutex);
    if (const KeychainStatus status = connect(); status != keychainSuccess)
        return status;
    if (!g_variant_is_object_path(persistentReference.constData()))
        return keychainItemNotFound;
    const KeychainStatus status = readByReference(persistentReference, found);
    if (status != keychainItemNotFound && status != keychainInteractionNotAllowed)
        return status;
    // A locked keyring may hide its items altogether: unlock the one the reference points into,
    // then look again.
    const QByteArray collection = persistentReference.left(persistentReference.lastIndexOf('/'));
    if (!collectionLocked(collection))
        return status;
    if (const KeychainStatus unlocked = unlock(collection); unlocked != keychainSuccess)
        return unlocked;
    return readByReference(persistentReference, found);
}

KeychainStatus LibsecretStore::readByReference(const QByteArray &persistentReference, StoredSecret *found)
{
    GError *error = nullptr;
    const GLibPointer<SecretItem> item(itemAt(persistentReference, &error));
    if (!item && namesNoObject(error)) {
        g_error_free(error);
        return keychainItemNotFound;
    }
    if (!item)
        return failure(error);
    const GLibPointer<gchar, g_free> schema(secret_item_get_schema_name(item.get()));
    if (!schema || qstrcmp(schema.get(), genericPasswordSchema().name) != 0)
        return keychainItemNotFound;
    if (secret_item_get_locked(item.get()))
        return keychainInteractionNotAllowed;
    return readSecret(persistentReference, found);
}

bool LibsecretStore::collectionLocked(const QByteArray &path)
{
    if (!g_variant_is_object_path(path.constData()))
        return false;
    GError *error = nullptr;
    const GLibPointer<SecretCollection> collection(bounded(
        m_context, m_limits.call, &error,
        [&](auto... call) {
            secret_collection_new_for_dbus_path(m_service, path.constData(), SECRET_COLLECTION_NONE, call...);
        },
        [&](GAsyncResult *result) { return secret_collection_new_for_dbus_path_finish(result, &error); }));
    if (namesNoObject(error))
        g_clear_error(&error);
    else if (error)
        failure(error);
    return collection && secret_collection_get_locked(collection.get());
}

KeychainStatus LibsecretStore::readSecret(const QByteArray &path, StoredSecret *found)
{
    // Asked of the service directly: libsecret's own reading by path (before 0.21.2) keeps every
    // reply it receives, the secret included.
    if (const KeychainStatus status = openSession(); status != keychainSuccess)
        return status;
    const gchar *session = secret_service_get_session_dbus_path(m_service);
    const gchar *paths[] = {path.constData(), nullptr};
    GError *error = nullptr;
    const Variant reply(callService("GetSecrets", g_variant_new("(^aoo)", paths, session), &error));
    if (!reply)
        return failure(error);
    const Variant secrets(g_variant_get_child_value(reply.get(), 0));
    const Variant secret(g_variant_lookup_value(secrets.get(), path.constData(), G_VARIANT_TYPE("(oayays)")));
    const Value value(secret ? secret_service_decode_dbus_secret(m_service, secret.get()) : nullptr);
    if (!value)
        return keychainItemNotFound; // removed between the search and the read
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
    const KeychainStatus status = locate(service, account, &existing, Unlocking::ThroughPrompt);
    if (status == keychainSuccess)
        return keychainDuplicateItem;
    if (status != keychainItemNotFound)
        return status;

    GError *error = nullptr;
    GLibPointer<SecretCollection> collection(defaultCollection(&error));
    if (!collection && !error) {
        if (const KeychainStatus created = createDefaultCollection(); created != keychainSuccess)
            return created;
        collection.reset(defaultCollection(&error));
    }
    if (error)
        return failure(error);
    if (!collection)
        return keychainNotAvailable;
    // The item is made through the service, with no collection object alive meanwhile: libsecret
    // (before 0.21) keeps, and never frees, a copy of the collection's whole item list each time a
    // collection object it made sees an item come or go.
    const QByteArray collectionPath = g_dbus_proxy_get_object_path(G_DBUS_PROXY(collection.get()));
    collection.reset();
    if (const KeychainStatus status = openSession(); status != keychainSuccess)
        return status;
    const GLibPointer<gchar, g_free> itemPath(bounded(
        m_context, m_limits.call, &error,
        [&](auto... call) {
            secret_service_create_item_dbus_path(m_service, collectionPath.constData(),
                                                 newItemProperties(service, account).get(), secretValue(data).get(),
                                                 SECRET_ITEM_CREATE_NONE, call...);
        },
        [&](GAsyncResult *result) { return secret_service_create_item_dbus_path_finish(m_service, result, &error); }));
    if (!itemPath)
        return failure(error);
    if (persistentReference)
        *persistentReference = itemPath.get();
    return keychainSuccess;
}

KeychainStatus LibsecretStore::update(const QString &service, const QString &account, const QByteArray &data)
{
    const std::lock_guard lock(m_mutex);
    QByteArray path;
    if (const KeychainStatus status = locate(service, account, &path, Unlocking::ThroughPrompt); status != keychainSuccess)
        return status;
    if (const KeychainStatus status = openSession(); status != keychainSuccess)
        return status;
    GError *error = nullptr;
    const GLibPointer<SecretItem> item(itemAt(path, &error));
    if (!item)
        return failure(error);
    const bool written = bounded(
        m_context, m_limits.call, &error, [&](auto... call) { secret_item_set_secret(item.get(), secretValue(data).get(), call...); },
        [&](GAsyncResult *result) { return bool(secret_item_set_secret_finish(item.get(), result, &error)); });
    if (!written)
        return failure(error);
    return keychainSuccess;
}

KeychainStatus LibsecretStore::remove(const QString &service, const QString &account)
{
    const std::lock_guard lock(m_mutex);
    QByteArray path;
    if (const KeychainStatus status = locate(service, account, &path, Unlocking::ThroughPrompt); status != keychainSuccess)
        return status;
    GError *error = nullptr;
    const bool deleted = bounded(
        m_context, m_limits.call, &error,
        [&](auto... call) { secret_service_delete_item_dbus_path(m_service, path.constData(), call...); },
        [&](GAsyncResult *result) {
            return bool(secret_service_delete_item_dbus_path_finish(m_service, result, &error));
        });
    if (!deleted)
        return failure(error);
    return keychainSuccess;
}

SecretItem *LibsecretStore::itemAt(const QByteArray &path, GError **error)
{
    return bounded(
        m_context, m_limits.call, error,
        [&](auto... call) { secret_item_new_for_dbus_path(m_service, path.constData(), SECRET_ITEM_NONE, call...); },
        [&](GAsyncResult *result) { return secret_item_new_for_dbus_path_finish(result, error); });
}

KeychainStatus LibsecretStore::connect()
{
    if (m_service)
        return keychainSuccess;
    if (m_unreachableSince && std::chrono::steady_clock::now() - *m_unreachableSince < m_limits.retryAfter)
        return keychainNotAvailable;
    m_unreachableSince.reset();

    GError *error = nullptr;
    m_service = bounded(
        m_context, m_limits.open, &error,
        [](auto... call) { secret_service_open(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_NONE, call...); },
        [&](GAsyncResult *result) { return secret_service_open_finish(result, &error); });
    if (!m_service) {
        g_clear_error(&error);
        m_unreachableSince = std::chrono::steady_clock::now();
        return keychainNotAvailable;
    }
    return keychainSuccess;
}

KeychainStatus LibsecretStore::openSession()
{
    if (secret_service_get_session_dbus_path(m_service))
        return keychainSuccess;
    GError *error = nullptr;
    const bool opened = bounded(
        m_context, m_limits.call, &error, [&](auto... call) { secret_service_ensure_session(m_service, call...); },
        [&](GAsyncResult *result) { return bool(secret_service_ensure_session_finish(m_service, result, &error)); });
    return opened ? keychainSuccess : failure(error);
}

KeychainStatus LibsecretStore::locate(const QString &service, const QString &account, QByteArray *path,
                                      Unlocking unlocking)
{
    if (const KeychainStatus status = connect(); status != keychainSuccess)
        return status;
    QByteArray locked;
    const KeychainStatus status = search(service, account, path, &locked);
    if (status != keychainInteractionNotAllowed || unlocking == Unlocking::Never)
        return status;
    if (const KeychainStatus unlocked = unlock(locked); unlocked != keychainSuccess)
        return unlocked;
    return search(service, account, path, &locked);
}

KeychainStatus LibsecretStore::search(const QString &service, const QString &account, QByteArray *path,
                                      QByteArray *locked)
{
    GError *error = nullptr;
    gchar **unlockedPaths = nullptr;
    gchar **lockedPaths = nullptr;
    const bool searched = bounded(
        m_context, m_limits.call, &error,
        [&](auto... call) {
            secret_service_search_for_dbus_paths(m_service, &genericPasswordSchema(),
                                                 itemAttributes(service, account).get(), call...);
        },
        [&](GAsyncResult *result) {
            return bool(secret_service_search_for_dbus_paths_finish(m_service, result, &unlockedPaths, &lockedPaths,
                                                                    &error));
        });
    const Strings unlockedItems(unlockedPaths);
    const Strings lockedItems(lockedPaths);
    if (!searched)
        return failure(error);
    if (unlockedItems && unlockedItems.get()[0]) {
        *path = unlockedItems.get()[0];
        return keychainSuccess;
    }
    if (lockedItems && lockedItems.get()[0]) {
        *locked = lockedItems.get()[0];
        return keychainInteractionNotAllowed;
    }
    return missingItemStatus(locked);
}

KeychainStatus LibsecretStore::missingItemStatus(QByteArray *lockedCollection)
{
    // Some services hide the items of a locked collection from searches altogether.
    GError *error = nullptr;
    const GLibPointer<SecretCollection> collection(defaultCollection(&error));
    if (error)
        return failure(error);
    if (collection && secret_collection_get_locked(collection.get())) {
        *lockedCollection = g_dbus_proxy_get_object_path(G_DBUS_PROXY(collection.get()));
        return keychainInteractionNotAllowed;
    }
    return keychainItemNotFound;
}

SecretCollection *LibsecretStore::defaultCollection(GError **error)
{
    return bounded(
        m_context, m_limits.call, error,
        [&](auto... call) {
            secret_collection_for_alias(m_service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, call...);
        },
        [&](GAsyncResult *result) { return secret_collection_for_alias_finish(result, error); });
}

KeychainStatus LibsecretStore::unlock(const QByteArray &path)
{
    GError *error = nullptr;
    const gchar *paths[] = {path.constData(), nullptr};
    const Variant reply(callService("Unlock", g_variant_new("(^ao)", paths), &error));
    if (!reply)
        return failure(error);
    Variant unlocked(g_variant_get_child_value(reply.get(), 0));
    const gchar *prompt = nullptr;
    g_variant_get_child(reply.get(), 1, "&o", &prompt);
    if (g_strcmp0(prompt, secretservice::noObject) != 0) {
        unlocked.reset(answerOf(prompt, G_VARIANT_TYPE("ao"), &error));
        if (error)
            return failure(error);
    }
    return unlocked && g_variant_n_children(unlocked.get()) > 0 ? keychainSuccess : keychainInteractionNotAllowed;
}

KeychainStatus LibsecretStore::createDefaultCollection()
{
    // gnome-keyring takes the new keyring's password from the desktop's prompter through a
    // Diffie-Hellman exchange, and the two disagree on the key whenever the shared secret starts
    // with a zero byte: gnome-keyring pads the secret to the prime's length, gcr (3, and 4 before
    // 4.3) does not. About one prompt in 256 then ends exactly as if the person had dismissed it,
    // though they typed a password. So a dismissed prompt is shown once more, with a fresh
    // exchange; a person who dismissed it on purpose dismisses it once more.
    bool dismissed = false;
    const KeychainStatus status = requestDefaultCollection(&dismissed);
    return dismissed ? requestDefaultCollection(&dismissed) : status;
}

KeychainStatus LibsecretStore::requestDefaultCollection(bool *dismissed)
{
    *dismissed = false;
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&properties, "{sv}", "org.freedesktop.Secret.Collection.Label",
                          g_variant_new_string(defaultCollectionLabel));
    GError *error = nullptr;
    const Variant reply(
        callService("CreateCollection", g_variant_new("(a{sv}s)", &properties, SECRET_COLLECTION_DEFAULT), &error));
    if (!reply)
        return failure(error);
    const gchar *collection = nullptr;
    const gchar *prompt = nullptr;
    g_variant_get(reply.get(), "(&o&o)", &collection, &prompt);
    if (g_strcmp0(prompt, secretservice::noObject) == 0)
        return g_strcmp0(collection, secretservice::noObject) != 0 ? keychainSuccess : keychainNotAvailable;
    bool timedOut = false;
    const Variant created(answerOf(prompt, G_VARIANT_TYPE_OBJECT_PATH, &error, &timedOut));
    if (error)
        return failure(error);
    const bool made = created && g_strcmp0(g_variant_get_string(created.get(), nullptr), secretservice::noObject) != 0;
    *dismissed = !made && !timedOut;
    return made ? keychainSuccess : keychainNotAvailable;
}

GVariant *LibsecretStore::callService(const char *method, GVariant *arguments, GError **error)
{
    return bounded(
        m_context, m_limits.call, error,
        [&](auto... call) {
            g_dbus_proxy_call(G_DBUS_PROXY(m_service), method, arguments, G_DBUS_CALL_FLAGS_NONE, -1, call...);
        },
        [&](GAsyncResult *result) { return g_dbus_proxy_call_finish(G_DBUS_PROXY(m_service), result, error); });
}

GVariant *LibsecretStore::answerOf(const char *promptPath, const GVariantType *answerType, GError **error,
                                   bool *timedOut)
{
    // The prompt is not cancelled when the wait ends but left up: an answer given later still
    // unlocks the keyring for the next call, and taking a prompt down while the person answers it
    // can bring the keyring daemon down (gnome-keyring 42 fails an assertion).
    GVariant *answer = bounded(
        m_context, m_limits.prompt, error,
        [&](GCancellable *, auto... report) {
            secret_service_prompt_at_dbus_path(m_service, promptPath, answerType, nullptr, report...);
        },
        [&](GAsyncResult *result) { return secret_service_prompt_at_dbus_path_finish(m_service, result, error); });
    // Running out of time here means the person gave no answer, not that the service is stuck.
    if (g_error_matches(*error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
        g_clear_error(error);
        if (timedOut)
            *timedOut = true;
    }
    return answer;
}

KeychainStatus LibsecretStore::failure(GError *error)
{
    const GLibPointer<GError, g_error_free> owned(error);
    if (error && error->domain == SECRET_ERROR && error->code == SECRET_ERROR_IS_LOCKED)
        return keychainInteractionNotAllowed;
    if (error && error->domain == SECRET_ERROR && error->code == SECRET_ERROR_NO_SUCH_OBJECT)
        return keychainItemNotFound;
    // Only a call that ran out of time is cancelled.
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
        m_unreachableSince = std::chrono::steady_clock::now();
    if (m_service) {
        g_object_unref(m_service);
        m_service = nullptr;
    }
    return keychainNotAvailable;
}

} // namespace morvane

#include "platform/keychain/secretservice/secretserviceconnection.h"

#include "platform/keychain/secretserviceschema.h"

namespace morvane {

using namespace secretservice;

namespace {
// The name of the default keyring when this program has to create it.
constexpr const char *defaultCollectionLabel = "Default keyring";
} // namespace

bool namesNoObject(const GError *error)
{
    return error && error->domain == G_DBUS_ERROR
        && (error->code == G_DBUS_ERROR_UNKNOWN_OBJECT || error->code == G_DBUS_ERROR_UNKNOWN_METHOD
            || error->code == G_DBUS_ERROR_UNKNOWN_INTERFACE || error->code == G_DBUS_ERROR_UNKNOWN_PROPERTY);
}

SecretServiceConnection::SecretServiceConnection(SecretServiceLimits limits)
    : m_limits(limits), m_context(g_main_context_new())
{
}

SecretServiceConnection::~SecretServiceConnection()
{
    if (m_service)
        g_object_unref(m_service);
    // Let go of what is still queued for the connection's objects.
    while (g_main_context_iteration(m_context, FALSE)) {
    }
    g_main_context_unref(m_context);
}

KeychainStatus SecretServiceConnection::connect()
{
    if (m_service)
        return keychainSuccess;
    if (m_unreachableSince && std::chrono::steady_clock::now() - *m_unreachableSince < m_limits.retryAfter)
        return keychainNotAvailable;
    m_unreachableSince.reset();

    GError *error = nullptr;
    m_service = bounded(
        m_limits.open, &error,
        [](auto... call) { secret_service_open(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_NONE, call...); },
        [&](GAsyncResult *result) { return secret_service_open_finish(result, &error); });
    if (!m_service) {
        g_clear_error(&error);
        m_unreachableSince = std::chrono::steady_clock::now();
        return keychainNotAvailable;
    }
    return keychainSuccess;
}

KeychainStatus SecretServiceConnection::openSession()
{
    if (secret_service_get_session_dbus_path(m_service))
        return keychainSuccess;
    GError *error = nullptr;
    const bool opened = bounded(
        m_limits.call, &error, [&](auto... call) { secret_service_ensure_session(m_service, call...); },
        [&](GAsyncResult *result) { return bool(secret_service_ensure_session_finish(m_service, result, &error)); });
    return opened ? keychainSuccess : failure(error);
}

KeychainStatus SecretServiceConnection::missingItemStatus(QByteArray *lockedCollection)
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

SecretCollection *SecretServiceConnection::defaultCollection(GError **error)
{
    return bounded(
        m_limits.call, error,
        [&](auto... call) {
            secret_collection_for_alias(m_service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, call...);
        },
        [&](GAsyncResult *result) { return secret_collection_for_alias_finish(result, error); });
}

bool SecretServiceConnection::collectionLocked(const QByteArray &path)
{
    if (!g_variant_is_object_path(path.constData()))
        return false;
    GError *error = nullptr;
    const GLibPointer<SecretCollection> collection(bounded(
        m_limits.call, &error,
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

KeychainStatus SecretServiceConnection::unlock(const QByteArray &path)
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

KeychainStatus SecretServiceConnection::createDefaultCollection()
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

KeychainStatus SecretServiceConnection::requestDefaultCollection(bool *dismissed)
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

GVariant *SecretServiceConnection::callService(const char *method, GVariant *arguments, GError **error)
{
    return bounded(
        m_limits.call, error,
        [&](auto... call) {
            g_dbus_proxy_call(G_DBUS_PROXY(m_service), method, arguments, G_DBUS_CALL_FLAGS_NONE, -1, call...);
        },
        [&](GAsyncResult *result) { return g_dbus_proxy_call_finish(G_DBUS_PROXY(m_service), result, error); });
}

GVariant *SecretServiceConnection::answerOf(const char *promptPath, const GVariantType *answerType, GError **error,
                                   bool *timedOut)
{
    // The prompt is not cancelled when the wait ends but left up: an answer given later still
    // unlocks the keyring for the next call, and taking a prompt down while the person answers it
    // can bring the keyring daemon down (gnome-keyring 42 fails an assertion).
    GVariant *answer = bounded(
        m_limits.prompt, error,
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

KeychainStatus SecretServiceConnection::failure(GError *error)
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

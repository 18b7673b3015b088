#pragma once

#include "platform/keychain/keychainstatus.h"
#include "platform/keychain/secretservice/boundedcall.h"
#include "platform/keychain/secretservice/glibpointer.h"
#include "platform/keychain/secretservice/secretservicelimits.h"

#include <QByteArray>

#include <chrono>
#include <optional>

namespace morvane {

// The way to the user's keyring in the Secret Service: the connection, opened on first use and
// not asked again for a while once it could not be reached; the session that secrets travel in;
// the default collection, unlocked or created through the desktop's own prompt when the person
// agrees. Every exchange returns within the limits. One request at a time: its owner serialises
// them.
class SecretServiceConnection {
public:
    explicit SecretServiceConnection(SecretServiceLimits limits);
    ~SecretServiceConnection();

    SecretServiceConnection(const SecretServiceConnection &) = delete;
    SecretServiceConnection &operator=(const SecretServiceConnection &) = delete;

    // Opens the connection on first use; keychainNotAvailable while the service can't be reached.
    KeychainStatus connect();
    // The open connection.
    SecretService *service() const { return m_service; }
    // Agrees with the service on how secrets travel, before the first secret is read or written.
    // Not part of connecting: it costs a key exchange, and finding out that an item is missing
    // (all a first start does) needs none.
    KeychainStatus openSession();

    // Starts a call through `start(cancellable, callback, data)` and hands its result to `finish`,
    // within the call limit.
    template <typename Start, typename Finish>
    auto call(GError **error, Start start, Finish finish)
    {
        return bounded(m_limits.call, error, start, finish);
    }
    // One method call on the service, within the call limit.
    GVariant *callService(const char *method, GVariant *arguments, GError **error);

    // The default collection (a new reference), nullptr when there is none, or nullptr and `error` set.
    SecretCollection *defaultCollection(GError **error);
    // Why a search found nothing: the default collection is locked (its path in `lockedCollection`),
    // or the item does not exist.
    KeychainStatus missingItemStatus(QByteArray *lockedCollection);
    // Whether the collection at `path` exists and is locked.
    bool collectionLocked(const QByteArray &path);
    // Asks the service to unlock the item or collection at `path`; it prompts the person if it must.
    KeychainStatus unlock(const QByteArray &path);
    // Asks the service for a new default collection; it prompts the person for its password, once
    // more when the first prompt ends dismissed.
    KeychainStatus createDefaultCollection();

    // The status for a failed call. A lost service is forgotten so that a later call reconnects;
    // one that did not answer in time is left alone for a while.
    KeychainStatus failure(GError *error);

private:
    // As call(), within `limit`. A call that had to be given up fails as one cancelled for running
    // out of time.
    template <typename Start, typename Finish>
    auto bounded(std::chrono::milliseconds limit, GError **error, Start start, Finish finish)
    {
        BoundedCall call(m_context, limit);
        start(call.cancellable(), &BoundedCall::finished, call.data());
        GAsyncResult *result = call.result();
        if (!result) {
            g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_CANCELLED, "The Secret Service did not answer.");
            return decltype(finish(result)){};
        }
        return finish(result);
    }

    // One request for a new default collection. `dismissed` tells whether its prompt ended, within
    // the prompt limit, without one.
    KeychainStatus requestDefaultCollection(bool *dismissed);
    // Shows the service's prompt at `promptPath` and waits, within the prompt limit, for the
    // person's answer: its result, or nullptr when they dismissed it or gave none in time (then
    // `timedOut`, if given, is set).
    GVariant *answerOf(const char *promptPath, const GVariantType *answerType, GError **error,
                       bool *timedOut = nullptr);

    SecretServiceLimits m_limits;
    // Where every call reports and where the connection and the objects met during calls deliver
    // their D-Bus signals. Each call runs it, so nothing piles up there between requests.
    GMainContext *m_context;
    SecretService *m_service = nullptr;
    std::optional<std::chrono::steady_clock::time_point> m_unreachableSince;
};

// The service is there, but nothing lives at the path (an item that was deleted, say).
bool namesNoObject(const GError *error);

} // namespace morvane

#include "platform/keychain/secretservice/boundedcall.h"

#include <gio/gio.h>

namespace morvane {

namespace {
// How long a cancelled call may take to report that it ended. GLib's own calls report at once;
// this only guards against a library that never does (libsecret's prompt, when the service dies
// while the prompt is being taken down).
constexpr std::chrono::milliseconds cancellationGrace{250};
} // namespace

BoundedCall::BoundedCall(GMainContext *context, std::chrono::milliseconds limit)
    : m_limit(limit), m_context(context), m_cancellable(g_cancellable_new()), m_outcome(new Outcome)
{
    // Whatever the call starts from here reports to this context.
    g_main_context_push_thread_default(m_context);
}

BoundedCall::~BoundedCall()
{
    g_main_context_pop_thread_default(m_context);
    g_object_unref(m_cancellable);
    if (!m_outcome->result) {
        // The report of a call given up may still come when the context next runs.
        m_outcome->givenUp = true;
        return;
    }
    g_object_unref(m_outcome->result);
    delete m_outcome;
}

void BoundedCall::finished(GObject *, GAsyncResult *result, void *data)
{
    auto *outcome = static_cast<Outcome *>(data);
    if (outcome->givenUp) {
        delete outcome;
        return;
    }
    outcome->result = G_ASYNC_RESULT(g_object_ref(result));
}

GAsyncResult *BoundedCall::result()
{
    if (!waitFor(m_limit)) {
        g_cancellable_cancel(m_cancellable);
        waitFor(cancellationGrace);
    }
    return m_outcome->result;
}

bool BoundedCall::waitFor(std::chrono::milliseconds limit)
{
    GSource *timeout = g_timeout_source_new(guint(limit.count()));
    bool expired = false;
    g_source_set_callback(timeout, &BoundedCall::expire, &expired, nullptr);
    g_source_attach(timeout, m_context);
    while (!m_outcome->result && !expired)
        g_main_context_iteration(m_context, TRUE);
    g_source_destroy(timeout);
    g_source_unref(timeout);
    return m_outcome->result != nullptr;
}

int BoundedCall::expire(void *expired)
{
    *static_cast<bool *>(expired) = true;
    return G_SOURCE_REMOVE;
}

} // namespace morvane

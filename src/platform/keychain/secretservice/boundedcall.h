#pragma once

#include <chrono>

typedef struct _GMainContext GMainContext;
typedef struct _GCancellable GCancellable;
typedef struct _GAsyncResult GAsyncResult;
typedef struct _GObject GObject;

namespace morvane {

// Runs one asynchronous GLib call to its end on the calling thread, within a time limit. The
// call reports to `context`, which the caller keeps for all its calls and runs on one thread at a
// time, so the wait runs nothing else of the thread's (no Qt event, no other GLib source). The
// context must be one that every call runs again: whatever the libraries tie to it (the D-Bus
// signals of the proxies made during a call, their subscriptions' clean-up) waits there to be
// dispatched and is freed only then. Once the limit has passed the call is cancelled and ends
// with G_IO_ERROR_CANCELLED. A call that does not even report its cancellation soon after is
// given up: result() is then nullptr, and its late report is dropped by a later call. One call
// per object, started right after it is made:
//
//     BoundedCall call(context, limit);
//     secret_service_search(..., call.cancellable(), BoundedCall::finished, call.data());
//     if (GAsyncResult *result = call.result())
//         secret_service_search_finish(service, result, &error);
class BoundedCall {
public:
    BoundedCall(GMainContext *context, std::chrono::milliseconds limit);
    ~BoundedCall();

    BoundedCall(const BoundedCall &) = delete;
    BoundedCall &operator=(const BoundedCall &) = delete;

    GCancellable *cancellable() const { return m_cancellable; }

    // The completion to hand the call, with data() as its data.
    static void finished(GObject *source, GAsyncResult *result, void *data);
    void *data() const { return m_outcome; }

    // Waits until the call has ended; its result is for the call's finishing function. nullptr
    // when the call was given up.
    GAsyncResult *result();

private:
    // Where the call reports. It outlives this object when the call was given up, until the
    // report arrives.
    struct Outcome {
        GAsyncResult *result = nullptr;
        bool givenUp = false;
    };

    static int expire(void *expired);
    // Runs the context until the call has reported or `limit` has passed; whether it reported.
    bool waitFor(std::chrono::milliseconds limit);

    std::chrono::milliseconds m_limit;
    GMainContext *m_context;
    GCancellable *m_cancellable;
    Outcome *m_outcome;
};

} // namespace morvane

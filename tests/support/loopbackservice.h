#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

namespace httplib {
class Server;
}

namespace morvane::test {

class TestCertificate;

// One request as the server received it.
struct RecordedRequest {
    QByteArray method;
    QByteArray target; // path and query, as sent
    QList<std::pair<QByteArray, QByteArray>> headers; // names in the case the client wrote them, in name order
    QByteArray body;
    QByteArray serverName; // the host name the TLS handshake announced (SNI), if any

    QList<QByteArray> headerNames() const;
    // The values of every header whose name equals `name`, ignoring case.
    QList<QByteArray> headerValues(const QByteArray &name) const;
    // The value of the only header named `name` (ignoring case); nothing when absent.
    std::optional<QByteArray> header(const QByteArray &name) const;
    // The value of the client's multipart form field `name`, as sent; nothing when absent.
    std::optional<QByteArray> formField(const QByteArray &name) const;
};

// How the server answers one request. The body goes out as given, never compressed by the server.
struct ScriptedReply {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    std::chrono::milliseconds delay{0};
    bool neverAnswer = false; // hold the connection open, unanswered, until the server stops
    std::optional<qint64> announcedLength; // a Content-Length above the body's size: the
                                           // connection closes after the body, short
    QList<std::pair<QByteArray, QByteArray>> headers; // further header fields, e.g. Content-Encoding

    static ScriptedReply json(QByteArray body, int status = 200);
    static ScriptedReply text(QByteArray body, QByteArray contentType, int status = 200);
    static ScriptedReply silence();
    static ScriptedReply truncated(QByteArray body, qint64 announcedLength);
};

// A real HTTP or HTTPS server on 127.0.0.1 with an ephemeral port, serving on threads of its own.
// It records every request and answers from a script. Everything here is called from the test's
// (main) thread; the waits turn the Qt event loop.
class LoopbackService {
public:
    LoopbackService(); // plain HTTP
    explicit LoopbackService(const TestCertificate &certificate); // HTTPS
    ~LoopbackService();

    LoopbackService(const LoopbackService &) = delete;
    LoopbackService &operator=(const LoopbackService &) = delete;

    quint16 port() const { return m_port; }
    // "http(s)://127.0.0.1:<port>/" followed by `path`.
    QString url(const QString &path = {}) const;

    // The next request for `path` (the target without its query) gets `reply`; queued replies
    // for one path are used in order, each once.
    void enqueueReply(const QByteArray &path, ScriptedReply reply);
    // Every request for `path` without a queued reply gets `reply`.
    void setReply(const QByteArray &path, ScriptedReply reply);
    // Requests for any other path get `reply` (initially 200 with the JSON body {}).
    void setDefaultReply(ScriptedReply reply);

    QList<RecordedRequest> requests() const;
    qsizetype requestCount() const;
    // Waits, turning the event loop, until `count` requests have arrived.
    bool waitForRequests(qsizetype count, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

    // Stops serving and releases held connections. Clear the client's connection cache first:
    // an idle keep-alive connection holds a server thread until the client lets it go.
    void stop();

private:
    struct State;

    void start(std::unique_ptr<httplib::Server> server);

    std::shared_ptr<State> m_state;
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    quint16 m_port = 0;
    bool m_secure = false;
};

} // namespace morvane::test

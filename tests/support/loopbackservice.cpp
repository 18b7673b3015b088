#include "loopbackservice.h"

#include "testcertificate.h"

#include "service/client.h"

#include <QTest>

#include <httplib.h>

#include <condition_variable>
#include <csignal>
#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace morvane::test {

namespace {

// httplib files the peer's and its own address among the request headers; they were not sent.
bool isAddedByServer(const std::string &name)
{
    return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT";
}

QByteArray bytes(const std::string &text)
{
    return QByteArray(text.data(), qsizetype(text.size()));
}

RecordedRequest record(const httplib::Request &request, const std::string &body)
{
    RecordedRequest recorded;
    recorded.method = bytes(request.method);
    recorded.target = bytes(request.target);
    for (const auto &[name, value] : request.headers)
        if (!isAddedByServer(name))
            recorded.headers.append({bytes(name), bytes(value)});
    recorded.body = bytes(body);
    if (request.ssl)
        if (const char *serverName = SSL_get_servername(request.ssl, TLSEXT_NAMETYPE_host_name))
            recorded.serverName = serverName;
    return recorded;
}

// httplib takes a multipart body apart while it reads it; with the content type out of its
// sight it hands over the bytes as sent. (The request is the server's own, not a constant.)
std::string readBodyAsSent(const httplib::Request &request, const httplib::ContentReader &reader)
{
    auto &headers = const_cast<httplib::Headers &>(request.headers);
    std::vector<std::pair<std::string, std::string>> contentTypes;
    for (auto found = headers.find("Content-Type"); found != headers.end(); found = headers.find("Content-Type")) {
        contentTypes.push_back(*found);
        headers.erase(found);
    }
    std::string body;
    reader([&body](const char *data, size_t length) {
        body.append(data, length);
        return true;
    });
    for (auto &contentType : contentTypes)
        headers.insert(std::move(contentType));
    return body;
}

QByteArray pathOf(const QByteArray &target)
{
    const qsizetype query = target.indexOf('?');
    return query < 0 ? target : target.first(query);
}

void answer(const ScriptedReply &reply, httplib::Response &response)
{
    response.status = reply.status;
    for (const auto &[name, value] : reply.headers)
        response.set_header(name.toStdString(), value.toStdString());
    // httplib compresses a body that it holds itself; one that a provider writes goes out as it is.
    // A provider that stops short makes the server drop the connection with the length unmet.
    const bool whole = !reply.announcedLength;
    if (whole && reply.body.isEmpty()) {
        response.set_content(std::string(), reply.contentType.toStdString());
        return;
    }
    auto body = std::make_shared<const QByteArray>(reply.body);
    response.set_content_provider(size_t(reply.announcedLength.value_or(body->size())), reply.contentType.toStdString(),
                                  [body, whole](size_t offset, size_t, httplib::DataSink &sink) {
                                      sink.write(body->constData() + offset, size_t(body->size()) - offset);
                                      return whole;
                                  });
}

} // namespace

QList<QByteArray> RecordedRequest::headerNames() const
{
    QList<QByteArray> names;
    for (const auto &header : headers)
        names.append(header.first);
    return names;
}

QList<QByteArray> RecordedRequest::headerValues(const QByteArray &name) const
{
    QList<QByteArray> values;
    for (const auto &[headerName, value] : headers)
        if (headerName.compare(name, Qt::CaseInsensitive) == 0)
            values.append(value);
    return values;
}

std::optional<QByteArray> RecordedRequest::header(const QByteArray &name) const
{
    const QList<QByteArray> values = headerValues(name);
    if (values.size() != 1)
        return std::nullopt;
    return values.first();
}

std::optional<QByteArray> RecordedRequest::formField(const QByteArray &name) const
{
    const QByteArray opening = "Content-Disposition: form-data; name=\"" + name + "\"\r\n\r\n";
    const qsizetype at = body.indexOf(opening);
    if (at < 0)
        return std::nullopt;
    const qsizetype start = at + opening.size();
    return body.mid(start, body.indexOf("\r\n--" + Client::boundary.toUtf8(), start) - start);
}

ScriptedReply ScriptedReply::json(QByteArray body, int status)
{
    ScriptedReply reply;
    reply.status = status;
    reply.body = std::move(body);
    return reply;
}

ScriptedReply ScriptedReply::text(QByteArray body, QByteArray contentType, int status)
{
    ScriptedReply reply;
    reply.status = status;
    reply.body = std::move(body);
    reply.contentType = std::move(contentType);
    return reply;
}

ScriptedReply ScriptedReply::silence()
{
    ScriptedReply reply;
    reply.neverAnswer = true;
    return reply;
}

ScriptedReply ScriptedReply::truncated(QByteArray body, qint64 announcedLength)
{
    ScriptedReply reply = json(std::move(body));
    reply.announcedLength = announcedLength;
    return reply;
}

struct LoopbackService::State {
    mutable std::mutex mutex;
    std::condition_variable stopping;
    bool stopped = false;
    QList<RecordedRequest> requests;
    std::map<QByteArray, std::deque<ScriptedReply>> queuedReplies;
    std::map<QByteArray, ScriptedReply> standingReplies;
    ScriptedReply defaultReply = ScriptedReply::json("{}");

    // Called with the mutex held.
    ScriptedReply replyFor(const QByteArray &path)
    {
        if (auto queued = queuedReplies.find(path); queued != queuedReplies.end() && !queued->second.empty()) {
            ScriptedReply reply = std::move(queued->second.front());
            queued->second.pop_front();
            return reply;
        }
        if (auto standing = standingReplies.find(path); standing != standingReplies.end())
            return standing->second;
        return defaultReply;
    }

    void serve(const httplib::Request &request, const std::string &body, httplib::Response &response)
    {
        RecordedRequest recorded = record(request, body);
        std::unique_lock lock(mutex);
        const ScriptedReply reply = replyFor(pathOf(recorded.target));
        requests.append(std::move(recorded));
        if (reply.neverAnswer)
            stopping.wait(lock, [this] { return stopped; });
        else if (reply.delay.count() > 0)
            stopping.wait_for(lock, reply.delay, [this] { return stopped; });
        lock.unlock();
        answer(reply, response);
    }
};

LoopbackService::LoopbackService()
    : m_state(std::make_shared<State>())
{
    start(std::make_unique<httplib::Server>());
}

LoopbackService::LoopbackService(const TestCertificate &certificate)
    : m_state(std::make_shared<State>()), m_secure(true)
{
    start(std::make_unique<httplib::SSLServer>(certificate.certificatePath().toLocal8Bit().constData(),
                                               certificate.privateKeyPath().toLocal8Bit().constData()));
}

LoopbackService::~LoopbackService()
{
    stop();
}

void LoopbackService::start(std::unique_ptr<httplib::Server> server)
{
    // A client that gives up on a held or slow reply leaves the server writing to a closed socket.
    std::signal(SIGPIPE, SIG_IGN);
    if (!server->is_valid())
        throw std::runtime_error("the loopback server cannot be set up");

    const auto serve = [state = m_state](const httplib::Request &request, httplib::Response &response) {
        state->serve(request, request.body, response);
    };
    const auto serveWithBody = [state = m_state](const httplib::Request &request, httplib::Response &response,
                                                 const httplib::ContentReader &reader) {
        state->serve(request, readBodyAsSent(request, reader), response);
    };
    const std::string anyPath = ".*";
    server->Get(anyPath, serve).Options(anyPath, serve);
    // Requests that may carry a body are routed by whether they announce one.
    server->Post(anyPath, serveWithBody).Put(anyPath, serveWithBody).Patch(anyPath, serveWithBody)
        .Delete(anyPath, serveWithBody);
    server->Post(anyPath, serve).Put(anyPath, serve).Patch(anyPath, serve).Delete(anyPath, serve);

    const int port = server->bind_to_any_port("127.0.0.1");
    if (port <= 0)
        throw std::runtime_error("the loopback server cannot bind a port");
    m_port = quint16(port);
    m_server = std::move(server);
    m_thread = std::thread([server = m_server.get()] { server->listen_after_bind(); });
    // stop() is only heard once the server runs.
    if (!QTest::qWaitFor([this] { return m_server->is_running(); }, 5000))
        throw std::runtime_error("the loopback server did not start");
}

QString LoopbackService::url(const QString &path) const
{
    return QStringLiteral("%1://127.0.0.1:%2/%3")
        .arg(m_secure ? QStringLiteral("https") : QStringLiteral("http"))
        .arg(m_port)
        .arg(path);
}

void LoopbackService::enqueueReply(const QByteArray &path, ScriptedReply reply)
{
    std::lock_guard lock(m_state->mutex);
    m_state->queuedReplies[path].push_back(std::move(reply));
}

void LoopbackService::setReply(const QByteArray &path, ScriptedReply reply)
{
    std::lock_guard lock(m_state->mutex);
    m_state->standingReplies[path] = std::move(reply);
}

void LoopbackService::setDefaultReply(ScriptedReply reply)
{
    std::lock_guard lock(m_state->mutex);
    m_state->defaultReply = std::move(reply);
}

QList<RecordedRequest> LoopbackService::requests() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->requests;
}

qsizetype LoopbackService::requestCount() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->requests.size();
}

bool LoopbackService::waitForRequests(qsizetype count, std::chrono::milliseconds timeout) const
{
    return QTest::qWaitFor([&] { return requestCount() >= count; }, int(timeout.count()));
}

void LoopbackService::stop()
{
    if (!m_server)
        return;
    {
        std::lock_guard lock(m_state->mutex);
        m_state->stopped = true;
    }
    m_state->stopping.notify_all();
    m_server->stop();
    m_thread.join();
    m_server.reset();
}

} // namespace morvane::test

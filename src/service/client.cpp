#include "service/client.h"

#include "connection/vpnhelper.h"
#include "platform/dispatch/backgroundqueue.h"
#include "platform/dispatch/mainqueue.h"
#include "platform/network/hostaddresspins.h"
#include "platform/network/transporterror.h"
#include "platform/output/diagnostics.h"
#include "service/multipartformbody.h"
#include "service/preferences.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QThread>
#include <QUrl>

#include <string_view>

namespace morvane {

namespace {

constexpr bool isApiBase(std::string_view base)
{
    return base.starts_with("https://") && base.ends_with("/api/");
}
static_assert(isApiBase(MORVANE_API_BASE), "MORVANE_API_BASE must be an https URL that ends in /api/");

constexpr int requestTimeoutMilliseconds = 10000;

// The service answers a JSON-form GET with this code when the account's session has ended.
const QString loggedOutCode = QStringLiteral("E0112");

const QString acceptField = QStringLiteral("Accept");
const QString acceptValue = QStringLiteral("application/json");
const QString cacheControlField = QStringLiteral("Cache-control");
const QString cacheControlValue = QStringLiteral("no-cache");
const QString authorizationField = QStringLiteral("Authorization");

Error unknownError()
{
    return Error{QStringLiteral("Unknown error"), 0, QString()};
}

QString bearer()
{
    return QStringLiteral("Bearer ") + Preferences::token().value_or(QString());
}

// The reply as a JSON form completion sees it: the transport error (printed) or the "Unknown
// error" when the body is not JSON, else the JSON value.
struct Outcome {
    std::optional<Error> error;
    std::optional<JSON> json;
};

bool isSupported(const QUrl &url)
{
    return url.isValid() && !url.host().isEmpty()
        && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
}

QByteArray formBody(const Client::Parameters &params)
{
    MultipartFormBody body(Client::boundary);
    for (auto field = params.cbegin(); field != params.cend(); ++field)
        body.appendPart(field.key(), field.value());
    return body.closed();
}

// The body as JSON, unless the transport failed; the reply may be read on any thread.
std::optional<JSON> parsedBody(const std::optional<Error> &transportError, const QByteArray &body)
{
    return transportError ? std::nullopt : JSON::fromData(body);
}

Outcome outcomeOf(const std::optional<Error> &transportError, std::optional<JSON> parsed)
{
    if (transportError) {
        printLine(transportError->textualDescription());
        return {transportError, std::nullopt};
    }
    if (parsed)
        return {std::nullopt, std::move(parsed)};
    return {unknownError(), std::nullopt};
}

Outcome readJSON(const std::optional<Error> &transportError, const QByteArray &body)
{
    return outcomeOf(transportError, parsedBody(transportError, body));
}

// Ends the account's session on this machine: the stored credentials go, then the tunnel.
void logOut()
{
    Preferences::setEmail(std::nullopt);
    Preferences::setToken(std::nullopt);
    Preferences::setPassword(std::nullopt);
    VPNHelper::shared().stopTunnel();
}

} // namespace

namespace {
QString &serverPathOverride()
{
    static QString path;
    return path;
}
} // namespace

QString Client::serverPath()
{
    return serverPathOverride().isEmpty() ? QStringLiteral(MORVANE_API_BASE) : serverPathOverride();
}

void Client::overrideServerPath(const QString &path)
{
    serverPathOverride() = path;
}

const QString Client::boundary = QStringLiteral("--------------------------487394079664597082378530");

Client &Client::shared()
{
    // Never released: replies may still arrive while the program shuts down.
    static Client *const instance = new Client;
    return *instance;
}

Client::Client()
    : m_network(new QNetworkAccessManager(this))
{
    if (QThread::currentThread() != QCoreApplication::instance()->thread())
        moveToThread(QCoreApplication::instance()->thread());
    // A redirect keeps every header field and, for 307 and 308, the body: followed to another
    // origin it would hand the bearer token and the submitted form to that origin.
    m_network->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    // A development build may trust one more authority: the certificate of a local stand-in.
    if constexpr (std::string_view(MORVANE_EXTRA_CA_FILE).size() > 0) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        if (!tls.addCaCertificates(QStringLiteral(MORVANE_EXTRA_CA_FILE)))
            printLine(QStringLiteral("Cannot read the extra CA certificate " MORVANE_EXTRA_CA_FILE));
        QSslConfiguration::setDefaultConfiguration(tls);
    }
}

Client::Headers Client::defaultHeaders() const
{
    return {{acceptField, acceptValue}, {cacheControlField, cacheControlValue}};
}

Client::Headers Client::authHeaders() const
{
    Headers headers = defaultHeaders();
    headers.insert(authorizationField, bearer());
    return headers;
}

void Client::get(const QString &path, bool auth, JSONCompletion completion)
{
    sendGet(path, auth, [completion = std::move(completion)](const Reply &reply) {
        Outcome outcome = readJSON(reply.error, reply.body);
        if (outcome.json && (*outcome.json)["code"].stringValue() == loggedOutCode) {
            logOut();
            return;
        }
        completion(std::move(outcome.error), std::move(outcome.json));
    });
}

void Client::getWithData(const QString &path, bool auth, JSONAndDataCompletion completion)
{
    // This form carries the region list, which can run to tens of megabytes: it is parsed away
    // from the main thread, so the window keeps responding while a large one is read.
    sendGet(path, auth, [completion = std::move(completion)](const Reply &reply) {
        backgroundQueueAsync<std::optional<JSON>>(
            [reply] { return parsedBody(reply.error, reply.body); },
            [completion, reply](std::optional<JSON> parsed) {
                Outcome outcome = outcomeOf(reply.error, std::move(parsed));
                if (!outcome.json) {
                    completion(std::move(outcome.error), std::nullopt, std::nullopt);
                    return;
                }
                completion(std::nullopt, std::move(outcome.json), reply.body);
            });
    });
}

void Client::post(const QString &path, const Parameters &params, bool auth, JSONCompletion completion)
{
    sendPost(path, formBody(params), auth, [completion = std::move(completion)](const Reply &reply) {
        Outcome outcome = readJSON(reply.error, reply.body);
        completion(std::move(outcome.error), std::move(outcome.json));
    });
}

void Client::postData(const QString &path, const QString &key, const QByteArray &data, bool auth,
                      JSONCompletion completion)
{
    post(path, {{key, QString::fromLatin1(data.toBase64())}}, auth, std::move(completion));
}

void Client::postWithResultCode(const QString &path, const Parameters &params, bool auth,
                                JSONAndStatusCompletion completion)
{
    sendPost(path, formBody(params), auth, [completion = std::move(completion)](const Reply &reply) {
        if (reply.error) {
            printLine(reply.error->textualDescription());
            completion(reply.error, std::nullopt, std::nullopt);
            return;
        }
        if (!reply.status) {
            completion(unknownError(), std::nullopt, std::nullopt);
            return;
        }
        printLine(QString::number(*reply.status));
        std::optional<JSON> json = JSON::fromData(reply.body);
        if (!json) {
            completion(unknownError(), std::nullopt, std::nullopt);
            return;
        }
        completion(std::nullopt, std::move(json), reply.status);
    });
}

void Client::sendGet(const QString &path, bool auth, ReplyHandler handler)
{
    send("GET", path, auth ? authHeaders() : defaultHeaders(), QByteArray(), std::move(handler));
}

void Client::sendPost(const QString &path, const QByteArray &body, bool auth, ReplyHandler handler)
{
    Headers headers{
        {QStringLiteral("Content-type"), QStringLiteral("multipart/form-data; boundary=") + boundary},
        {acceptField, acceptValue},
        {cacheControlField, cacheControlValue},
        {QStringLiteral("Content-length"), QString::number(body.size())},
    };
    if (auth)
        headers.insert(authorizationField, bearer());
    send("POST", path, headers, body, std::move(handler));
}

void Client::send(const QByteArray &method, const QString &path, const Headers &headers, const QByteArray &body,
                  ReplyHandler handler)
{
    if (QThread::currentThread() != thread()) {
        // The network manager lives on the main thread; the request was made (and its
        // headers read) here, and goes out from there.
        QMetaObject::invokeMethod(
            this, [=, this] { send(method, path, headers, body, handler); }, Qt::QueuedConnection);
        return;
    }

    const QUrl url(path, QUrl::StrictMode);
    if (!isSupported(url)) {
        mainQueueAsync([handler = std::move(handler)] { handler(Reply{unsupportedURLError(), std::nullopt, {}}); });
        return;
    }

    QNetworkRequest request(url);
    request.setTransferTimeout(requestTimeoutMilliseconds);
    // HTTP/2 would send the header names in lower case; the service's are fixed as written.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    for (auto field = headers.cbegin(); field != headers.cend(); ++field)
        request.setRawHeader(field.key().toUtf8(), field.value().toUtf8());
    HostAddressPins::shared().apply(request);

    QNetworkReply *networkReply = method == "POST" ? m_network->post(request, body) : m_network->get(request);
    deliver(networkReply, std::move(handler));
}

void Client::deliver(QNetworkReply *networkReply, ReplyHandler handler)
{
    connect(networkReply, &QNetworkReply::finished, this, [networkReply, handler = std::move(handler)] {
        networkReply->deleteLater();
        Reply reply{transportError(*networkReply), std::nullopt, {}};
        // Qt ends a reply whose transfer timeout ran out as cancelled; this client cancels nothing.
        if (networkReply->error() == QNetworkReply::OperationCanceledError)
            reply.error = timedOutError();
        if (!reply.error) {
            const QVariant status = networkReply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            if (status.isValid())
                reply.status = status.toLongLong();
            reply.body = networkReply->readAll();
        }
        // Callers are promised their completion one turn after the reply, never inside it.
        mainQueueAsync([handler, reply = std::move(reply)] { handler(reply); });
    });
}

} // namespace morvane

/*
 * Runs one bounded GET for BoundedTransfer. start() drops any earlier reply, stores the limits,
 * sink and completion, then wires the reply's signals to the size checks, the sink and the stall
 * timer. Every way the transfer can end goes through finish(): a timeout, an oversize
 * announcement, an oversize or refused chunk, a network error or a normal finish. finish() takes
 * the completion out before release() clears the state, so it runs at most once per start.
 * release() also serves cancel() and the destructor; it disconnects and aborts the reply so no
 * later signal reaches this object.
 */
#include "platform/updater/boundedtransfer.h"

#include "platform/network/transporterror.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace morvane {

namespace {

// Qt keeps no more than this unread, so a fast server cannot push an unbounded body into memory.
constexpr qint64 readBufferBytes = 64 * 1024;

const QString timedOutReason = QStringLiteral("The request timed out.");

// Empty when the reply carries no HTTP status attribute, such as before its headers have arrived.
std::optional<int> httpStatus(const QNetworkReply &reply)
{
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return std::nullopt;
    return status.toInt();
}

QString statusReason(int status)
{
    return QStringLiteral("The server answered with HTTP status %1.").arg(status);
}

// Prefers the description transportError gives for the reply; when that yields nothing, falls back
// to the HTTP status, reported as status 0 when none is known.
QString transportReason(const QNetworkReply &reply)
{
    if (const auto error = transportError(reply))
        return error->localizedDescription();
    return statusReason(httpStatus(reply).value_or(0));
}

} // namespace

BoundedTransfer::BoundedTransfer(QNetworkAccessManager &network, QObject *parent)
    : QObject(parent), m_network(network)
{
    m_stallTimer.setSingleShot(true);
    m_deadlineTimer.setSingleShot(true);
    // Both timers end the transfer the same way, as a transport failure with the timeout text;
    // they are single-shot, so each fires at most once per start.
    const auto timedOut = [this] { finish(TransferFailure{TransferFailure::Kind::transport, timedOutReason}); };
    connect(&m_stallTimer, &QTimer::timeout, this, timedOut);
    connect(&m_deadlineTimer, &QTimer::timeout, this, timedOut);
}

BoundedTransfer::~BoundedTransfer()
{
    release();
}

void BoundedTransfer::start(const QUrl &url, Limits limits, Sink sink, Completion completion)
{
    // Drops a transfer still running without calling its completion, so the callbacks stored next
    // never mix with an old reply.
    release();
    m_limits = limits;
    m_sink = std::move(sink);
    m_completion = std::move(completion);
    m_received = 0;

    QNetworkRequest request(url);
    // Always goes to the network, so a cached copy cannot stand in for the server's current
    // answer.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    m_reply = m_network.get(request);
    // Caps what Qt holds unread at readBufferBytes; readAvailable drains it on each readyRead.
    m_reply->setReadBufferSize(readBufferBytes);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, [this] {
        // Refuses early when the declared Content-Length already exceeds the limit, before any
        // body arrives; an error status is left to replyFinished so its reason is reported instead
        // of tooLarge. Example: maximumBytes 1048576 and an announced 2000000 ends as tooLarge.
        const QVariant announced = m_reply->header(QNetworkRequest::ContentLengthHeader);
        if (announced.isValid() && announced.toLongLong() > m_limits.maximumBytes && !answersWithError())
            finish(TransferFailure{TransferFailure::Kind::tooLarge, {}});
    });
    connect(m_reply, &QNetworkReply::readyRead, this, &BoundedTransfer::readAvailable);
    // Any progress restarts the stall timer, so the stall timeout measures silence rather than
    // total time.
    connect(m_reply, &QNetworkReply::downloadProgress, this, [this] { m_stallTimer.start(m_limits.stallTimeout); });
    connect(m_reply, &QNetworkReply::finished, this, &BoundedTransfer::replyFinished);
    // The stall timer also covers the wait for the first byte; the deadline, when given, bounds
    // the whole transfer whatever the progress.
    m_stallTimer.start(m_limits.stallTimeout);
    if (m_limits.deadline)
        m_deadlineTimer.start(*m_limits.deadline);
}

void BoundedTransfer::cancel()
{
    release();
}

bool BoundedTransfer::answersWithError() const
{
    // Redirects are followed by the network layer. The reply reports an error status itself
    // when it finishes; its body is no content of ours.
    const auto status = httpStatus(*m_reply);
    return status && *status >= 400;
}

void BoundedTransfer::readAvailable()
{
    // The reply may already have been released by an earlier end of the transfer.
    if (!m_reply)
        return;
    m_stallTimer.start(m_limits.stallTimeout);
    const QByteArray chunk = m_reply->readAll();
    // Every byte counts, an error body included, so even a response the sink never sees cannot
    // exceed the limit. Example: with maximumBytes 100, chunks of 60 and 50 give 110 and end as
    // tooLarge before the second reaches the sink.
    m_received += chunk.size();
    if (m_received > m_limits.maximumBytes) {
        finish(TransferFailure{TransferFailure::Kind::tooLarge, {}});
        return;
    }
    // Empty chunks and the body of an error status are not passed on; a false from the sink ends
    // the transfer as refused.
    if (!chunk.isEmpty() && !answersWithError() && !m_sink(chunk))
        finish(TransferFailure{TransferFailure::Kind::refused, {}});
}

void BoundedTransfer::replyFinished()
{
    if (!m_reply)
        return;
    // A network or HTTP error ends with a reason built from the reply, without draining any body
    // left unread.
    if (m_reply->error() != QNetworkReply::NoError) {
        finish(TransferFailure{TransferFailure::Kind::transport, transportReason(*m_reply)});
        return;
    }
    // Drains what arrived with the final signal; that read may itself finish the transfer and
    // clear m_reply, so success is reported only if it did not.
    readAvailable();
    if (m_reply)
        finish(std::nullopt);
}

void BoundedTransfer::finish(const std::optional<TransferFailure> &failure)
{
    // Taking the completion out first lets release() clear everything, and the completion may call
    // start() again without its new callbacks being cleared afterwards.
    Completion completion = std::move(m_completion);
    release();
    if (completion)
        completion(failure);
}

void BoundedTransfer::release()
{
    m_stallTimer.stop();
    m_deadlineTimer.stop();
    m_completion = nullptr;
    m_sink = nullptr;
    // m_reply is cleared and the reply disconnected before the abort, so signals it emits while
    // aborting reach nothing here; deleteLater is used because release can run inside one of the
    // reply's own signal handlers.
    if (QNetworkReply *reply = m_reply) {
        m_reply = nullptr;
        reply->disconnect(this);
        if (reply->isRunning())
            reply->abort();
        reply->deleteLater();
    }
}

} // namespace morvane

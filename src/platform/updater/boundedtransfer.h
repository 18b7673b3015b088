#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace morvane {

// Why a bounded transfer ended without its whole body.
struct TransferFailure {
    enum class Kind {
        transport, // connection, TLS, HTTP status or timeout; `reason` says which
        tooLarge,  // the body is larger than allowed
        refused,   // the sink did not take a chunk
    };
    Kind kind;
    QString reason; // a short sentence for the user
};

// One GET that never blocks the event loop, never takes in more than a fixed number of bytes
// and gives up when the server falls silent for too long or, optionally, after an overall
// deadline. The body is handed to a sink chunk by chunk; the completion runs once, unless the
// transfer is cancelled or destroyed first.
class BoundedTransfer : public QObject {
    Q_OBJECT
public:
    struct Limits {
        qint64 maximumBytes;
        std::chrono::milliseconds stallTimeout;
        std::optional<std::chrono::milliseconds> deadline;
    };
    // Returns false to stop the transfer (say, a write failed).
    using Sink = std::function<bool(const QByteArray &chunk)>;
    using Completion = std::function<void(const std::optional<TransferFailure> &failure)>;

    explicit BoundedTransfer(QNetworkAccessManager &network, QObject *parent = nullptr);
    ~BoundedTransfer() override;

    // Starting again drops the transfer in progress without completing it.
    void start(const QUrl &url, Limits limits, Sink sink, Completion completion);
    // Stops quietly: the completion is not called.
    void cancel();

private:
    void readAvailable();
    void replyFinished();
    bool answersWithError() const;
    void finish(const std::optional<TransferFailure> &failure);
    void release();

    QNetworkAccessManager &m_network;
    Limits m_limits{};
    QPointer<QNetworkReply> m_reply;
    QTimer m_stallTimer;
    QTimer m_deadlineTimer;
    Sink m_sink;
    Completion m_completion;
    qint64 m_received = 0;
};

} // namespace morvane

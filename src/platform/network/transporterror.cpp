#include "platform/network/transporterror.h"

#include <QNetworkReply>

namespace morvane {

namespace {

// Codes and texts follow the URL loading errors that callers and logs are used to.
Error urlError(qint64 code, const char *description)
{
    return Error{URLErrorDomain, code, QString::fromUtf8(description)};
}

Error urlErrorFor(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::TimeoutError:
        return timedOutError();
    case QNetworkReply::HostNotFoundError:
        return urlError(-1003, "A server with the specified hostname could not be found.");
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
        return urlError(-1004, "Could not connect to the server.");
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ProxyConnectionClosedError:
        return urlError(-1005, "The network connection was lost.");
    case QNetworkReply::TooManyRedirectsError:
        return urlError(-1007, "There were too many redirects.");
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
        return urlError(-1009, "The Internet connection appears to be offline.");
    case QNetworkReply::ProtocolFailure:
    case QNetworkReply::ProtocolInvalidOperationError:
        return urlError(-1017, "The data couldn\u2019t be read because it isn\u2019t in the correct format.");
    case QNetworkReply::UnknownContentError:
        return urlError(-1016, "The reply could not be decoded.");
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::InsecureRedirectError:
        return unsupportedURLError();
    case QNetworkReply::SslHandshakeFailedError:
        return urlError(-1200, "An SSL error has occurred and a secure connection to the server cannot be made.");
    case QNetworkReply::OperationCanceledError:
        return urlError(-999, "The request was cancelled.");
    default:
        return urlError(-1, "An unknown error occurred.");
    }
}

// Errors that Qt derives from an HTTP status of 400 or more (400 itself arrives as an invalid
// operation, 407 as a proxy error). A failed resend is the one error of the content range that
// never does; the unknown content error also reports a body that could not be decoded, which
// comes with a lower status.
bool reportsHttpStatus(QNetworkReply::NetworkError error)
{
    if (error == QNetworkReply::ContentReSendError)
        return false;
    if (error == QNetworkReply::ProtocolInvalidOperationError || error == QNetworkReply::ProxyAuthenticationRequiredError)
        return true;
    return (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError)
        || (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
}

} // namespace

std::optional<Error> transportError(const QNetworkReply &reply)
{
    const QNetworkReply::NetworkError error = reply.error();
    if (error == QNetworkReply::NoError)
        return std::nullopt;
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (reportsHttpStatus(error) && status.isValid() && status.toInt() >= 400)
        return std::nullopt;
    return urlErrorFor(error);
}

Error unsupportedURLError()
{
    return urlError(-1002, "unsupported URL");
}

Error timedOutError()
{
    return urlError(-1001, "The request timed out.");
}

} // namespace morvane

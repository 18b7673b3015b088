#include "platform/network/hostaddresspins.h"

#include <QNetworkRequest>
#include <QUrl>

namespace morvane {

HostAddressPins &HostAddressPins::shared()
{
    // Never released: the VPN service that pins hosts may outlive any static, and unpins on its way out.
    static HostAddressPins *const pins = new HostAddressPins;
    return *pins;
}

void HostAddressPins::pin(const QString &host, const QList<QHostAddress> &addresses)
{
    if (addresses.isEmpty())
        m_pins.remove(host.toLower());
    else
        m_pins.insert(host.toLower(), addresses);
}

QList<QHostAddress> HostAddressPins::addressesOf(const QString &host) const
{
    return m_pins.value(host.toLower());
}

void HostAddressPins::apply(QNetworkRequest &request) const
{
    QUrl url = request.url();
    const QString host = url.host();
    const QList<QHostAddress> addresses = addressesOf(host);
    if (addresses.isEmpty())
        return;
    // The Host field as the request would have carried it with the name in its URL.
    QByteArray hostField = QUrl::toAce(host);
    if (url.port() != -1)
        hostField += ':' + QByteArray::number(url.port());
    url.setHost(addresses.first().toString());
    request.setUrl(url);
    request.setRawHeader("Host", hostField);
    // Also the name the TLS handshake announces to the server.
    request.setPeerVerifyName(host);
}

} // namespace morvane

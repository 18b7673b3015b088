#include "clientloopbackservice.h"

#include "service/client.h"

#include <QNetworkAccessManager>

namespace morvane::test {

ClientLoopbackService::ClientLoopbackService()
{
    Client::overrideServerPath(url(QStringLiteral("api/")));
}

ClientLoopbackService::~ClientLoopbackService()
{
    // An idle keep-alive connection would hold a server thread while it stops.
    Client::shared().networkAccessManager().clearConnectionCache();
    stop();
    Client::overrideServerPath({});
}

QString ClientLoopbackService::closedServerPath()
{
    LoopbackService gone;
    gone.stop();
    return gone.url(QStringLiteral("api/"));
}

} // namespace morvane::test

#include "app/activationlistener.h"

#include <QLocalSocket>

namespace morvane {

namespace {

// What a later start waits for before it ends.
constexpr char broughtToFront[] = "\n";

} // namespace

ActivationListener::ActivationListener(int listeningSocket, QObject *parent) : QObject(parent)
{
    connect(&m_server, &QLocalServer::newConnection, this, &ActivationListener::answerWaitingStarts);
    if (listeningSocket >= 0)
        m_server.listen(listeningSocket);
}

void ActivationListener::answerWaitingStarts()
{
    while (QLocalSocket *start = m_server.nextPendingConnection()) {
        connect(start, &QLocalSocket::disconnected, start, &QObject::deleteLater);
        emit activationRequested();
        start->write(broughtToFront, 1);
        start->disconnectFromServer();
    }
}

} // namespace morvane

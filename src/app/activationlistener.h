#pragma once

#include <QLocalServer>
#include <QObject>

namespace morvane {

// The running instance's ear for later starts of the application: each one that connects asks
// for the window to come to the front, and is answered once that has been done.
class ActivationListener : public QObject {
    Q_OBJECT
public:
    // Answers on `listeningSocket`, which it takes over; does nothing for -1.
    explicit ActivationListener(int listeningSocket, QObject *parent = nullptr);

    bool isListening() const { return m_server.isListening(); }

signals:
    // A later start asks for the window; it is answered when the handlers have returned.
    void activationRequested();

private:
    void answerWaitingStarts();

    QLocalServer m_server;
};

} // namespace morvane

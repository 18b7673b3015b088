#pragma once

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QObject>

class QDBusMessage;

namespace morvane {

class KeychainView;

// Keeps a keychain view in step with the Secret Service on `bus`: the service's signals that an
// item was created, changed or deleted, and its coming back after a restart, reach the view, which
// reads what it must again on its own thread. Lives on the thread whose event loop delivers the
// signals; nothing here waits for the service.
class KeychainViewUpdater : public QObject {
    Q_OBJECT
public:
    KeychainViewUpdater(KeychainView &view, QDBusConnection bus, QObject *parent = nullptr);

private slots:
    void itemCreatedOrChanged(const QDBusMessage &signal);
    void itemDeleted(const QDBusMessage &signal);

private:
    KeychainView &m_view;
    QDBusServiceWatcher m_serviceWatcher;
};

} // namespace morvane

#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <memory>

class QSocketNotifier;

namespace morvane {

// Tells when the machine's network addresses change, as when it joins another network: the
// kernel announces every address added or removed, and a burst of them is told once, when it
// has settled. Nothing is told where the kernel's announcements cannot be heard.
class LinkWatcher : public QObject {
    Q_OBJECT

public:
    explicit LinkWatcher(std::chrono::milliseconds settle = std::chrono::seconds(1));
    ~LinkWatcher() override;

signals:
    void addressesChanged();

private:
    void drain();

    int m_socket = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QTimer m_settle;
};

} // namespace morvane

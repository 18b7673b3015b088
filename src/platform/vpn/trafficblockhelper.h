#pragma once

#include "trafficblock/blockrequest.h"

#include <QObject>
#include <QProcess>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace morvane {

// Runs the privileged traffic-block helper for the application: each request goes to a run of
// its own, on its standard input, one run at a time and in the order asked. Nothing waits: the
// answer comes to a callback on the main thread.
class TrafficBlockHelper final : public QObject {
    Q_OBJECT

public:
    // Absent when the block is as asked; otherwise why not, in a sentence.
    using Done = std::function<void(std::optional<QString> failure)>;

    // `command`: the program that runs the helper and its arguments.
    explicit TrafficBlockHelper(QStringList command = installedCommand());
    ~TrafficBlockHelper() override;

    // pkexec with the installed helper, which polkit lets it run as root.
    static QStringList installedCommand();

    // Whether the command's program and its helper are there to run.
    bool isInstalled() const;

    void send(const trafficblock::BlockRequest &request, Done done);

private:
    struct Pending {
        trafficblock::BlockRequest request;
        Done done;
    };

    void runNext();
    void finish(std::optional<QString> failure);
    static std::optional<QString> failureOf(int exitCode, const QByteArray &said);

    QStringList m_command;
    std::deque<Pending> m_pending; // the front one is running
    std::unique_ptr<QProcess> m_run;
};

} // namespace morvane

#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace morvane {

// Where a user's running instance is found: a lock file and a local socket side by side, in a
// folder that only the user can enter.
struct InstanceAddress {
    // The two files in `folder`, named after `name`.
    InstanceAddress(const QString &folder, const QString &name);

    QByteArray lockPath;
    QByteArray socketPath;
};

// Held by the one running instance: an exclusive lock on the lock file, which the system lets go
// when the process ends however it ends, and the socket on which later starts reach it.
class InstanceLock {
public:
    // What came of an attempt to take the lock: the lock, or why there is none.
    struct Attempt;

    // Takes the lock unless another process holds it, then listens on the socket: a socket file
    // found there was left by an instance that has ended, and is replaced.
    static Attempt take(const InstanceAddress &address);

    InstanceLock(InstanceLock &&other) noexcept;
    InstanceLock &operator=(InstanceLock &&other) noexcept;
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;
    // Removes the socket file, then lets the lock go.
    ~InstanceLock();

    // The listening socket, handed over once to whatever answers on it (-1 after that, or when
    // it could not be made; problem() then says why).
    int takeListeningSocket();
    const QString &problem() const { return m_problem; }

private:
    InstanceLock(int lockFile, QByteArray socketPath);
    void listen();

    int m_lockFile = -1;
    int m_listeningSocket = -1;
    bool m_madeSocketFile = false;
    QByteArray m_socketPath;
    QString m_problem;
};

struct InstanceLock::Attempt {
    enum class Outcome {
        Taken,
        // Another process holds it: the running instance, or one just starting or ending.
        HeldElsewhere,
        // Nothing can tell whether another instance runs (the lock file cannot be opened).
        Unavailable,
    };

    Outcome outcome;
    std::optional<InstanceLock> lock;
    QString problem;
};

} // namespace morvane

#include "app/instanceclaim.h"

#include <cerrno>
#include <cstring>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace morvane {

namespace {

using Clock = std::chrono::steady_clock;

// What the running instance sends once its window has come to the front.
constexpr char broughtToFront = '\n';

// Connects to the running instance's socket and waits for its answer until `deadline`. False
// when nothing listens there yet, or the instance ended before it answered.
bool askToComeToFront(const QByteArray &socketPath, Clock::time_point deadline)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (size_t(socketPath.size()) >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));

    // Not blocking: a full backlog is one more reason to ask again, not a wait without end.
    const int connection = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (connection < 0)
        return false;
    bool answered = false;
    if (::connect(connection, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0) {
        for (;;) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            pollfd readable{connection, POLLIN, 0};
            const int ready = ::poll(&readable, 1, int(std::max<std::chrono::milliseconds::rep>(left.count(), 0)));
            if (ready < 0 && errno == EINTR)
                continue;
            char answer = 0;
            answered = ready > 0 && ::read(connection, &answer, 1) == 1 && answer == broughtToFront;
            break;
        }
    }
    ::close(connection);
    return answered;
}

} // namespace

InstanceClaim InstanceClaim::make(const InstanceAddress &address, std::chrono::milliseconds patience)
{
    const Clock::time_point deadline = Clock::now() + patience;
    for (;;) {
        InstanceLock::Attempt attempt = InstanceLock::take(address);
        switch (attempt.outcome) {
        case InstanceLock::Attempt::Outcome::Taken: {
            QString problem = attempt.lock->problem();
            return {Role::First, std::move(attempt.lock), std::move(problem)};
        }
        case InstanceLock::Attempt::Outcome::Unavailable:
            // Better one instance too many than none at all.
            return {Role::First, std::nullopt, std::move(attempt.problem)};
        case InstanceLock::Attempt::Outcome::HeldElsewhere:
            if (askToComeToFront(address.socketPath, deadline))
                return {Role::HandedOver, std::nullopt, {}};
            break;
        }
        if (Clock::now() >= deadline)
            return {Role::Unanswered, std::nullopt, {}};
        // The holder has the lock but does not listen yet, or it is ending: it does either within
        // moments, so ask again shortly.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace morvane

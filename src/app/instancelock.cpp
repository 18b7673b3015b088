#include "app/instancelock.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace morvane {

namespace {

QString systemError(const char *what)
{
    return QStringLiteral("%1: %2").arg(QString::fromLatin1(what), QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

InstanceAddress::InstanceAddress(const QString &folder, const QString &name)
    : lockPath(QFile::encodeName(folder + u'/' + name + QStringLiteral(".lock"))),
      socketPath(QFile::encodeName(folder + u'/' + name + QStringLiteral(".socket")))
{
}

InstanceLock::Attempt InstanceLock::take(const InstanceAddress &address)
{
    // The lock file is never removed: a process that opened it just before its removal would
    // lock a file that no longer has the name, and a third could lock a new one beside it.
    const int lockFile = ::open(address.lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFile < 0)
        return {Attempt::Outcome::Unavailable, std::nullopt, systemError("Cannot open the instance lock")};
    if (::flock(lockFile, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(lockFile);
        if (error == EWOULDBLOCK)
            return {Attempt::Outcome::HeldElsewhere, std::nullopt, {}};
        errno = error;
        return {Attempt::Outcome::Unavailable, std::nullopt, systemError("Cannot lock the instance lock")};
    }
    InstanceLock lock(lockFile, address.socketPath);
    lock.listen();
    return {Attempt::Outcome::Taken, std::move(lock), {}};
}

InstanceLock::InstanceLock(int lockFile, QByteArray socketPath) : m_lockFile(lockFile), m_socketPath(std::move(socketPath))
{
}

InstanceLock::InstanceLock(InstanceLock &&other) noexcept
    : m_lockFile(std::exchange(other.m_lockFile, -1)),
      m_listeningSocket(std::exchange(other.m_listeningSocket, -1)),
      m_madeSocketFile(std::exchange(other.m_madeSocketFile, false)),
      m_socketPath(std::move(other.m_socketPath)),
      m_problem(std::move(other.m_problem))
{
}

InstanceLock &InstanceLock::operator=(InstanceLock &&other) noexcept
{
    std::swap(m_lockFile, other.m_lockFile);
    std::swap(m_listeningSocket, other.m_listeningSocket);
    std::swap(m_madeSocketFile, other.m_madeSocketFile);
    std::swap(m_socketPath, other.m_socketPath);
    std::swap(m_problem, other.m_problem);
    return *this;
}

InstanceLock::~InstanceLock()
{
    if (m_listeningSocket >= 0)
        ::close(m_listeningSocket);
    // Still under the lock, so the file removed is this instance's own.
    if (m_madeSocketFile)
        ::unlink(m_socketPath.constData());
    if (m_lockFile >= 0)
        ::close(m_lockFile);
}

int InstanceLock::takeListeningSocket()
{
    return std::exchange(m_listeningSocket, -1);
}

void InstanceLock::listen()
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (size_t(m_socketPath.size()) >= sizeof(address.sun_path)) {
        m_problem = QStringLiteral("The instance socket's path is too long: %1").arg(QFile::decodeName(m_socketPath));
        return;
    }
    std::memcpy(address.sun_path, m_socketPath.constData(), size_t(m_socketPath.size()));

    const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listening < 0) {
        m_problem = systemError("Cannot make the instance socket");
        return;
    }
    // Whoever held the lock before has ended, so a socket file here is what it left behind.
    if (::unlink(m_socketPath.constData()) != 0 && errno != ENOENT) {
        m_problem = systemError("Cannot remove the instance socket left behind");
        ::close(listening);
        return;
    }
    if (::bind(listening, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0) {
        m_problem = systemError("Cannot name the instance socket");
        ::close(listening);
        return;
    }
    m_madeSocketFile = true;
    if (::listen(listening, SOMAXCONN) != 0) {
        m_problem = systemError("Cannot listen on the instance socket");
        ::close(listening);
        return;
    }
    m_listeningSocket = listening;
}

} // namespace morvane

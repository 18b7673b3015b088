#include "platform/vpn/linkwatcher.h"

#include <QSocketNotifier>

#include <cerrno>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

namespace morvane {

LinkWatcher::LinkWatcher(std::chrono::milliseconds settle)
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(settle);
    connect(&m_settle, &QTimer::timeout, this, &LinkWatcher::addressesChanged);
    m_socket = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (m_socket < 0)
        return;
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
    if (::bind(m_socket, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(m_socket);
        m_socket = -1;
        return;
    }
    m_notifier = std::make_unique<QSocketNotifier>(m_socket, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &LinkWatcher::drain);
}

LinkWatcher::~LinkWatcher()
{
    m_notifier.reset();
    if (m_socket >= 0)
        ::close(m_socket);
}

// Which address changed does not matter, only that one did; a burst too large for the socket's
// buffer (ENOBUFS) is a change as well.
void LinkWatcher::drain()
{
    alignas(nlmsghdr) char buffer[8192];
    while (::recv(m_socket, buffer, sizeof buffer, 0) >= 0 || errno == ENOBUFS || errno == EINTR) {
    }
    m_settle.start();
}

} // namespace morvane

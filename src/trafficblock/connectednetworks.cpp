/*
 * Reads the directly connected networks from the kernel over a route netlink socket. read opens
 * one socket and asks readFamily for the IPv4 dump, then the IPv6 one. readFamily walks each
 * reply's messages and hands every route message to connectedNetworkOf, which keeps only
 * gatewayless, non-default main-table unicast routes off loopback. The first failure stops the
 * reading and is returned together with whatever networks were already gathered. At most
 * mostNetworks networks are kept, and any beyond that are skipped.
 */
#include "trafficblock/connectednetworks.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace morvane::trafficblock::ConnectedNetworks {

namespace {

// A dump request is a netlink header followed directly by an rtmsg body with only the family set.
struct DumpRequest {
    nlmsghdr header;
    rtmsg route;
};

bool isLoopback(int interfaceIndex)
{
    // With no RTA_OIF, the index stays 0, if_indextoname fails, and the route is not taken for
    // loopback.
    char name[IF_NAMESIZE] = {};
    return if_indextoname(unsigned(interfaceIndex), name) && std::strcmp(name, "lo") == 0;
}

// The network of one route message, when it names a directly connected network.
std::optional<NetworkPrefix> connectedNetworkOf(const nlmsghdr *message)
{
    const auto *route = static_cast<const rtmsg *>(NLMSG_DATA(message));
    // rtm_dst_len 0 excludes default routes; RTN_UNICAST excludes local, broadcast, blackhole and
    // other route types.
    if (route->rtm_table != RT_TABLE_MAIN || route->rtm_type != RTN_UNICAST || route->rtm_dst_len == 0
        || (route->rtm_family != AF_INET && route->rtm_family != AF_INET6))
        return std::nullopt;
    const std::uint8_t *destination = nullptr;
    int device = 0;
    int length = int(RTM_PAYLOAD(message));
    // RTA_NEXT reduces `length` and RTA_OK checks it, so the walk stops at the payload's end even
    // when the last attribute is cut short.
    for (const rtattr *attribute = RTM_RTA(route); RTA_OK(attribute, length); attribute = RTA_NEXT(attribute, length)) {
        switch (attribute->rta_type) {
        // A gateway, a multipath set or a via means the network is reached through a router, so
        // the route is dropped at once.
        case RTA_GATEWAY:
        case RTA_MULTIPATH:
        case RTA_VIA:
            return std::nullopt;
        case RTA_DST:
            // A destination of the wrong size for the family is ignored, and the route is then
            // skipped as having no destination.
            if (RTA_PAYLOAD(attribute) == (route->rtm_family == AF_INET ? 4u : 16u))
                destination = static_cast<const std::uint8_t *>(RTA_DATA(attribute));
            break;
        case RTA_OIF:
            if (RTA_PAYLOAD(attribute) == sizeof device)
                std::memcpy(&device, RTA_DATA(attribute), sizeof device);
            break;
        default:
            break;
        }
    }
    if (!destination || isLoopback(device))
        return std::nullopt;
    std::array<std::uint8_t, 16> bytes{};
    std::memcpy(bytes.data(), destination, route->rtm_family == AF_INET ? 4 : 16);
    const IPAddress address = route->rtm_family == AF_INET ? IPAddress::v4({bytes[0], bytes[1], bytes[2], bytes[3]})
                                                           : IPAddress::v6(bytes);
    return NetworkPrefix(address, route->rtm_dst_len);
}

// Reads the routes of one family until the dump ends; false when the kernel reports an error.
bool readFamily(int socket, unsigned char family, std::vector<NetworkPrefix> &networks, std::string &failure)
{
    DumpRequest request{};
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
    request.header.nlmsg_type = RTM_GETROUTE;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.route.rtm_family = family;
    if (send(socket, &request, request.header.nlmsg_len, 0) < 0) {
        failure = std::string("cannot ask for the routes: ") + std::strerror(errno);
        return false;
    }
    // One dump can span several datagrams, so recv is repeated until NLMSG_DONE arrives; the
    // alignment lets the buffer be read as nlmsghdr.
    alignas(nlmsghdr) char buffer[32768];
    for (;;) {
        const ssize_t received = recv(socket, buffer, sizeof buffer, 0);
        if (received < 0) {
            failure = std::string("cannot read the routes: ") + std::strerror(errno);
            return false;
        }
        int remaining = int(received);
        for (auto *message = reinterpret_cast<nlmsghdr *>(buffer); NLMSG_OK(message, remaining);
             message = NLMSG_NEXT(message, remaining)) {
            if (message->nlmsg_type == NLMSG_DONE)
                return true;
            if (message->nlmsg_type == NLMSG_ERROR) {
                // The kernel reports a negative errno in the error field, hence the negation.
                const int error = -static_cast<const nlmsgerr *>(NLMSG_DATA(message))->error;
                // A system without IPv6 has no IPv6 routes.
                if (family == AF_INET6 && error == EAFNOSUPPORT)
                    return true;
                failure = std::string("the routes could not be read: ") + std::strerror(error);
                return false;
            }
            if (message->nlmsg_type != RTM_NEWROUTE)
                continue;
            if (const auto network = connectedNetworkOf(message); network && networks.size() < mostNetworks)
                networks.push_back(*network);
        }
    }
}

} // namespace

Reading read()
{
    Reading reading;
    const int socket = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (socket < 0) {
        reading.failure = std::string("no routing socket: ") + std::strerror(errno);
        return reading;
    }
    std::string failure;
    // IPv4 is read first, and a failure there means IPv6 is not read at all.
    for (const unsigned char family : {AF_INET, AF_INET6}) {
        if (!readFamily(socket, family, reading.networks, failure)) {
            reading.failure = failure;
            break;
        }
    }
    close(socket);
    return reading;
}

} // namespace morvane::trafficblock::ConnectedNetworks

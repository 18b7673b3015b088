/*
 * Adds or removes one policy routing rule for each family over route netlink. apply opens one
 * socket, and for IPv4 then IPv6 changeRule builds an RTM_NEWRULE or RTM_DELRULE message carrying
 * priority, table and suppress-prefixlength attributes. requestAndAcknowledge sends that message
 * and reads the kernel's acknowledgement. Both families are always tried, and the first error is
 * what apply reports.
 */
#include "trafficblock/localnetworkrouting.h"

#include <linux/fib_rules.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace morvane::trafficblock::LocalNetworkRouting {

namespace {

struct RuleMessage {
    nlmsghdr header;
    fib_rule_hdr rule;
    // Room for the appended attributes: each 32-bit one takes RTA_ALIGN(4 + 4) = 8 bytes, 24 for
    // all three.
    char attributes[64];
};

void addAttribute(RuleMessage &message, unsigned short type, std::uint32_t value)
{
    // Each new attribute starts at the aligned end of the message so far, and the message length
    // then grows past it.
    auto *attribute = reinterpret_cast<rtattr *>(reinterpret_cast<char *>(&message) + NLMSG_ALIGN(message.header.nlmsg_len));
    attribute->rta_type = type;
    attribute->rta_len = RTA_LENGTH(sizeof value);
    std::memcpy(RTA_DATA(attribute), &value, sizeof value);
    message.header.nlmsg_len = NLMSG_ALIGN(message.header.nlmsg_len) + RTA_ALIGN(attribute->rta_len);
}

// The kernel's answer to one request: 0, or the error number.
int requestAndAcknowledge(int socket, RuleMessage &message)
{
    if (send(socket, &message, message.header.nlmsg_len, 0) < 0)
        return errno;
    char answer[512];
    const ssize_t received = recv(socket, answer, sizeof answer, 0);
    // A reply shorter than an error message is no proper acknowledgement and is reported as
    // EPROTO.
    if (received < ssize_t(NLMSG_LENGTH(sizeof(nlmsgerr))))
        return received < 0 ? errno : EPROTO;
    const auto *header = reinterpret_cast<const nlmsghdr *>(answer);
    if (header->nlmsg_type != NLMSG_ERROR)
        return EPROTO;
    return -static_cast<const nlmsgerr *>(NLMSG_DATA(header))->error;
}

int changeRule(int socket, unsigned char family, bool add)
{
    RuleMessage message{};
    message.header.nlmsg_len = NLMSG_LENGTH(sizeof(fib_rule_hdr));
    message.header.nlmsg_type = add ? RTM_NEWRULE : RTM_DELRULE;
    // NLM_F_EXCL makes a repeated add fail with EEXIST instead of adding a second copy, and that
    // EEXIST is then treated as done.
    message.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_ACK | (add ? NLM_F_CREATE | NLM_F_EXCL : 0);
    message.rule.family = family;
    message.rule.action = FR_ACT_TO_TBL;
    message.rule.table = RT_TABLE_MAIN;
    addAttribute(message, FRA_PRIORITY, rulePriority);
    addAttribute(message, FRA_TABLE, RT_TABLE_MAIN);
    // Suppress-prefixlength 0 rejects a main-table result whose prefix is 0 bits or shorter, which
    // is the default route, so those lookups fall through to the later rules. A delete carries the
    // same attributes for the kernel to match.
    addAttribute(message, FRA_SUPPRESS_PREFIXLEN, 0);
    const int error = requestAndAcknowledge(socket, message);
    // Already as asked.
    if ((add && error == EEXIST) || (!add && error == ENOENT))
        return 0;
    return error;
}

} // namespace

std::optional<std::string> apply(bool excluded)
{
    const int socket = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (socket < 0)
        return std::string("no routing socket: ") + std::strerror(errno);
    std::optional<std::string> failure;
    for (const unsigned char family : {AF_INET, AF_INET6}) {
        const int error = changeRule(socket, family, excluded);
        // A system without IPv6 has no IPv6 rules to change.
        if (error != 0 && !(family == AF_INET6 && error == EAFNOSUPPORT) && !failure)
            failure = std::string(excluded ? "adding" : "removing") + " the local-network routing rule failed: "
                      + std::strerror(error);
    }
    close(socket);
    return failure;
}

} // namespace morvane::trafficblock::LocalNetworkRouting

#pragma once

#include "trafficblock/ipaddress.h"

#include <string>
#include <vector>

namespace morvane::trafficblock {

// A network: an address with its host bits cleared, and the length of its prefix.
class NetworkPrefix {
public:
    // The network of `address` with a prefix of `length` bits (at most the family's width).
    NetworkPrefix(const IPAddress &address, unsigned length);

    const IPAddress &address() const { return m_address; }
    unsigned length() const { return m_length; }
    bool contains(const NetworkPrefix &other) const;
    // "192.0.2.0/24", "2001:db8::/32".
    std::string text() const;

    bool operator==(const NetworkPrefix &) const = default;

    // `prefixes` without repeats and without any that lies within another, in their order.
    static std::vector<NetworkPrefix> outermost(const std::vector<NetworkPrefix> &prefixes);

private:
    IPAddress m_address;
    unsigned m_length;
};

} // namespace morvane::trafficblock

/*
 * Models a network as an address with its host bits cleared plus a prefix length. The constructor
 * clamps the length and masks the address, so two spellings of one network compare equal. contains
 * and outermost depend on that.
 */
#include "trafficblock/networkprefix.h"

#include <algorithm>
#include <array>

namespace morvane::trafficblock {

namespace {

unsigned widthOf(IPAddress::Family family)
{
    return family == IPAddress::Family::V4 ? 32 : 128;
}

std::array<std::uint8_t, 16> maskedBytes(const IPAddress &address, unsigned length)
{
    std::array<std::uint8_t, 16> bytes = address.bytes();
    for (unsigned bit = length; bit < 128; ++bit)
        bytes[bit / 8] &= std::uint8_t(~(0x80u >> (bit % 8)));
    return bytes;
}

} // namespace

NetworkPrefix::NetworkPrefix(const IPAddress &address, unsigned length)
    : m_address(address)
    , m_length(std::min(length, widthOf(address.family())))
{
    const std::array<std::uint8_t, 16> bytes = maskedBytes(address, m_length);
    m_address = address.family() == IPAddress::Family::V4 ? IPAddress::v4({bytes[0], bytes[1], bytes[2], bytes[3]})
                                                          : IPAddress::v6(bytes);
}

bool NetworkPrefix::contains(const NetworkPrefix &other) const
{
    return m_address.family() == other.m_address.family() && m_length <= other.m_length
           && maskedBytes(other.m_address, m_length) == m_address.bytes();
}

std::string NetworkPrefix::text() const
{
    return m_address.text() + "/" + std::to_string(m_length);
}

std::vector<NetworkPrefix> NetworkPrefix::outermost(const std::vector<NetworkPrefix> &prefixes)
{
    std::vector<NetworkPrefix> kept;
    for (std::size_t i = 0; i < prefixes.size(); ++i) {
        const auto coversThis = [&](std::size_t j) {
            // Of two equal ones, the first is kept.
            return j != i && prefixes[j].contains(prefixes[i]) && (!(prefixes[j] == prefixes[i]) || j < i);
        };
        bool covered = false;
        for (std::size_t j = 0; j < prefixes.size() && !covered; ++j)
            covered = coversThis(j);
        if (!covered)
            kept.push_back(prefixes[i]);
    }
    return kept;
}

} // namespace morvane::trafficblock

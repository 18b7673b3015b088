/*
 * Converts host addresses between their bytes and their text with inet_pton and inet_ntop.
 * fromCanonicalText parses the text, writes it back with text() and compares the two, so only the
 * exact spelling text() produces is accepted. For example, "2001:0db8::1" parses, but it is
 * written back as "2001:db8::1" and is therefore refused.
 */
#include "trafficblock/ipaddress.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

namespace morvane::trafficblock {

namespace {

constexpr std::size_t longestText = INET6_ADDRSTRLEN;

int familyCode(IPAddress::Family family)
{
    return family == IPAddress::Family::V4 ? AF_INET : AF_INET6;
}

} // namespace

IPAddress::IPAddress(Family family, const std::array<std::uint8_t, 16> &bytes)
    : m_family(family)
    , m_bytes(bytes)
{
}

IPAddress IPAddress::v4(const std::array<std::uint8_t, 4> &bytes)
{
    std::array<std::uint8_t, 16> all{};
    std::copy(bytes.begin(), bytes.end(), all.begin());
    return IPAddress(Family::V4, all);
}

IPAddress IPAddress::v6(const std::array<std::uint8_t, 16> &bytes)
{
    return IPAddress(Family::V6, bytes);
}

std::optional<IPAddress> IPAddress::fromCanonicalText(std::string_view text)
{
    // INET6_ADDRSTRLEN includes the terminating NUL, so the text must be strictly shorter to fit
    // in `terminated` with its terminator.
    if (text.empty() || text.size() >= longestText)
        return std::nullopt;
    char terminated[longestText] = {};
    std::memcpy(terminated, text.data(), text.size());
    // The family is chosen by the presence of a colon; inet_pton then rejects anything that is not
    // a valid address of that family.
    const Family family = text.find(':') == std::string_view::npos ? Family::V4 : Family::V6;
    std::array<std::uint8_t, 16> bytes{};
    if (inet_pton(familyCode(family), terminated, bytes.data()) != 1)
        return std::nullopt;
    const IPAddress address(family, bytes);
    if (address.text() != text)
        return std::nullopt;
    return address;
}

std::string IPAddress::text() const
{
    char written[longestText] = {};
    inet_ntop(familyCode(m_family), m_bytes.data(), written, sizeof written);
    return written;
}

} // namespace morvane::trafficblock

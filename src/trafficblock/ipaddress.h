#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace morvane::trafficblock {

// One host address, IPv4 or IPv6, held as its bytes. It is read only from its canonical text
// (the form text() writes), so an address has one spelling and any other is refused.
class IPAddress {
public:
    enum class Family { V4, V6 };

    static std::optional<IPAddress> fromCanonicalText(std::string_view text);
    static IPAddress v4(const std::array<std::uint8_t, 4> &bytes);
    static IPAddress v6(const std::array<std::uint8_t, 16> &bytes);

    Family family() const { return m_family; }
    // The address's bytes in network order; an IPv4 address fills the first four, the rest are 0.
    const std::array<std::uint8_t, 16> &bytes() const { return m_bytes; }
    std::string text() const;

    bool operator==(const IPAddress &) const = default;

private:
    IPAddress(Family family, const std::array<std::uint8_t, 16> &bytes);

    Family m_family;
    std::array<std::uint8_t, 16> m_bytes; // an IPv4 address uses the first four
};

} // namespace morvane::trafficblock

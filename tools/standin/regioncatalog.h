#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace morvane::standin {

// One server location of the stand-in, with what the region list tells about it.
struct Region {
    std::int64_t id;
    std::string shortName; // also the first label of the server's host name
    std::string city;
    std::string countryCode; // ISO 3166-1 alpha-2, upper case
    std::string countryName;
    std::string continent;
    double latitude;
    double longitude;
    bool streaming;
    bool free;
    bool p2p;

    std::string serverDomain() const;
};

// The stand-in's regions, in the order the service lists them.
class RegionCatalog {
public:
    RegionCatalog();

    const std::vector<Region> &regions() const { return m_regions; }
    const Region *regionWithId(std::int64_t id) const;

    // The region list: every region as the client's region record reads it, with its distance
    // from the place the stand-in pretends the user is at.
    nlohmann::json regionList() const;
    // The few regions nearest to the user, nearest first.
    nlohmann::json bestRegions() const;

private:
    nlohmann::json record(const Region &region, std::int64_t nearestId) const;
    std::int64_t nearestId() const;

    std::vector<Region> m_regions;
};

} // namespace morvane::standin

/*
 * Builds the fixed list of server regions and renders it as JSON records for the region endpoints.
 * Each record derives its distance from a fixed user position, its load from the region's id and
 * city, and its address from the region's position in the list, so every run answers alike.
 * nearestId and bestRegions both rank by that distance, and record needs the nearest id to flag
 * one region as nearest.
 */
#include "regioncatalog.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace morvane::standin {

namespace {

// The stand-in places its user in Luxembourg, where it has no server of its own.
constexpr double userLatitude = 49.6116;
constexpr double userLongitude = 6.1319;
constexpr size_t bestRegionCount = 3;

// Great-circle distance on a sphere of 6371 km by the haversine formula: a is the haversine of the
// central angle, and 2·atan2(√a, √(1−a)) is the angle itself, rounded to whole kilometres.
std::int64_t kilometresFromUser(const Region &region)
{
    constexpr double earthRadius = 6371.0;
    const auto radians = [](double degrees) { return degrees * std::numbers::pi / 180.0; };
    const double dLatitude = radians(region.latitude - userLatitude);
    const double dLongitude = radians(region.longitude - userLongitude);
    const double a = std::sin(dLatitude / 2) * std::sin(dLatitude / 2)
        + std::cos(radians(userLatitude)) * std::cos(radians(region.latitude)) * std::sin(dLongitude / 2)
            * std::sin(dLongitude / 2);
    return std::llround(earthRadius * 2 * std::atan2(std::sqrt(a), std::sqrt(1 - a)));
}

// A steady made-up load between 5 and 89 per cent, the same on every run.
std::int64_t loadOf(const Region &region)
{
    // The remainder lies in 0 to 84 because ids and sizes are positive, hence a load of 5 to 89.
    // Frankfurt: 1101·37 + 9·11 = 40836, 40836 mod 85 = 36, load 41. The size is counted in bytes,
    // so a city name with accented letters counts more bytes than letters.
    return 5 + (region.id * 37 + std::int64_t(region.city.size()) * 11) % 85;
}

// Addresses from the documentation ranges: they look real and reach nothing.
std::string addressOf(size_t index)
{
    static const char *const networks[] = {"192.0.2.", "198.51.100.", "203.0.113."};
    return networks[(index / 20) % 3] + std::to_string(10 + (index % 20) * 5);
}

// The order here is the order of the region list. It also sets addressOf's index and decides which
// of two equally distant regions counts as nearest.
std::vector<Region> makeRegions()
{
    // id, short name, city, country code, country, continent, latitude, longitude, streaming, free, p2p
    return {
        {1101, "de-fra", "Frankfurt", "DE", "Germany", "Europe", 50.1109, 8.6821, true, true, true},
        {1102, "de-ber", "Berlin", "DE", "Germany", "Europe", 52.5200, 13.4050, true, false, true},
        {1103, "nl-ams", "Amsterdam", "NL", "Netherlands", "Europe", 52.3676, 4.9041, true, true, true},
        {1104, "fr-par", "Paris", "FR", "France", "Europe", 48.8566, 2.3522, true, false, true},
        {1105, "gb-lon", "London", "GB", "United Kingdom", "Europe", 51.5074, -0.1278, true, false, false},
        {1106, "gb-man", "Manchester", "GB", "United Kingdom", "Europe", 53.4808, -2.2426, false, false, true},
        {1107, "ie-dub", "Dublin", "IE", "Ireland", "Europe", 53.3498, -6.2603, false, false, true},
        {1108, "es-mad", "Madrid", "ES", "Spain", "Europe", 40.4168, -3.7038, true, false, true},
        {1109, "pt-lis", "Lisbon", "PT", "Portugal", "Europe", 38.7223, -9.1393, false, false, true},
        {1110, "it-mil", "Milan", "IT", "Italy", "Europe", 45.4642, 9.1900, true, false, true},
        {1111, "ch-zrh", "Zurich", "CH", "Switzerland", "Europe", 47.3769, 8.5417, true, false, true},
        {1112, "at-vie", "Vienna", "AT", "Austria", "Europe", 48.2082, 16.3738, false, false, true},
        {1113, "pl-waw", "Warsaw", "PL", "Poland", "Europe", 52.2297, 21.0122, false, false, true},
        {1114, "cz-prg", "Prague", "CZ", "Czechia", "Europe", 50.0755, 14.4378, false, false, true},
        {1115, "se-sto", "Stockholm", "SE", "Sweden", "Europe", 59.3293, 18.0686, true, false, true},
        {1116, "no-osl", "Oslo", "NO", "Norway", "Europe", 59.9139, 10.7522, false, false, true},
        {1117, "dk-cph", "Copenhagen", "DK", "Denmark", "Europe", 55.6761, 12.5683, false, false, true},
        {1118, "fi-hel", "Helsinki", "FI", "Finland", "Europe", 60.1699, 24.9384, false, false, true},
        {1119, "be-bru", "Brussels", "BE", "Belgium", "Europe", 50.8503, 4.3517, false, false, true},
        {1120, "ro-buh", "Bucharest", "RO", "Romania", "Europe", 44.4268, 26.1025, false, false, true},
        {1121, "tr-ist", "Istanbul", "TR", "Türkiye", "Europe", 41.0082, 28.9784, false, false, false},
        {1201, "us-nyc", "New York", "US", "United States", "North America", 40.7128, -74.0060, true, true, false},
        {1202, "us-lax", "Los Angeles", "US", "United States", "North America", 34.0522, -118.2437, true, false, false},
        {1203, "us-chi", "Chicago", "US", "United States", "North America", 41.8781, -87.6298, true, false, false},
        {1204, "us-mia", "Miami", "US", "United States", "North America", 25.7617, -80.1918, true, false, false},
        {1205, "us-sea", "Seattle", "US", "United States", "North America", 47.6062, -122.3321, false, false, false},
        {1206, "ca-tor", "Toronto", "CA", "Canada", "North America", 43.6532, -79.3832, true, false, true},
        {1207, "ca-van", "Vancouver", "CA", "Canada", "North America", 49.2827, -123.1207, false, false, true},
        {1208, "mx-mex", "Mexico City", "MX", "Mexico", "North America", 19.4326, -99.1332, false, false, true},
        {1301, "br-sao", "São Paulo", "BR", "Brazil", "South America", -23.5505, -46.6333, true, false, true},
        {1302, "ar-bue", "Buenos Aires", "AR", "Argentina", "South America", -34.6037, -58.3816, false, false, true},
        {1303, "cl-scl", "Santiago", "CL", "Chile", "South America", -33.4489, -70.6693, false, false, true},
        {1401, "jp-tyo", "Tokyo", "JP", "Japan", "Asia", 35.6762, 139.6503, true, false, false},
        {1402, "sg-sin", "Singapore", "SG", "Singapore", "Asia", 1.3521, 103.8198, true, true, true},
        {1403, "hk-hkg", "Hong Kong", "HK", "Hong Kong", "Asia", 22.3193, 114.1694, false, false, true},
        {1404, "in-bom", "Mumbai", "IN", "India", "Asia", 19.0760, 72.8777, false, false, true},
        {1405, "kr-sel", "Seoul", "KR", "South Korea", "Asia", 37.5665, 126.9780, true, false, false},
        {1406, "ae-dxb", "Dubai", "AE", "United Arab Emirates", "Asia", 25.2048, 55.2708, false, false, false},
        {1407, "il-tlv", "Tel Aviv", "IL", "Israel", "Asia", 32.0853, 34.7818, false, false, true},
        {1501, "au-syd", "Sydney", "AU", "Australia", "Oceania", -33.8688, 151.2093, true, false, true},
        {1502, "au-mel", "Melbourne", "AU", "Australia", "Oceania", -37.8136, 144.9631, false, false, true},
        {1503, "nz-akl", "Auckland", "NZ", "New Zealand", "Oceania", -36.8485, 174.7633, false, false, true},
        {1601, "za-jnb", "Johannesburg", "ZA", "South Africa", "Africa", -26.2041, 28.0473, false, false, true},
    };
}

} // namespace

std::string Region::serverDomain() const
{
    // Every region's host name shares one fixed parent domain, so short names must stay unique for
    // host names to differ.
    return shortName + ".standin.morvane.test";
}

RegionCatalog::RegionCatalog()
    : m_regions(makeRegions())
{
}

const Region *RegionCatalog::regionWithId(std::int64_t id) const
{
    // A linear search that returns nothing when no region has the id. The pointer stays valid for
    // the catalog's lifetime, since m_regions is only filled in the constructor.
    const auto found = std::find_if(m_regions.begin(), m_regions.end(), [id](const Region &r) { return r.id == id; });
    return found == m_regions.end() ? nullptr : &*found;
}

std::int64_t RegionCatalog::nearestId() const
{
    // Distances are recomputed for each comparison. min_element keeps the first of equal minima,
    // so a tie goes to the earlier catalog entry. The list is never empty, which the dereference
    // below needs.
    const auto nearest = std::min_element(m_regions.begin(), m_regions.end(), [](const Region &a, const Region &b) {
        return kilometresFromUser(a) < kilometresFromUser(b);
    });
    return nearest->id;
}

nlohmann::json RegionCatalog::record(const Region &region, std::int64_t nearestId) const
{
    // The address index is the region's position in m_regions, so region must be an element of
    // this catalog, not a copy.
    const size_t index = size_t(&region - m_regions.data());
    // Keys follow the client's region record; distance and load are whole numbers, and location is
    // a nested object.
    return {
        {"id", region.id},
        {"is_streaming", region.streaming},
        {"is_free", region.free},
        {"is_alive", true},
        {"server_domain", region.serverDomain()},
        {"city", region.city},
        {"country_code", region.countryCode},
        {"is_p2p", region.p2p},
        {"ip", addressOf(index)},
        {"load_percentage", loadOf(region)},
        {"country_name", region.countryName},
        {"distance", kilometresFromUser(region)},
        {"is_nearest", region.id == nearestId},
        {"location", {{"latitude", region.latitude}, {"longitude", region.longitude}}},
        {"short_name", region.shortName},
        {"continent", region.continent},
    };
}

nlohmann::json RegionCatalog::regionList() const
{
    // The nearest id is found once per list, not once per record.
    const std::int64_t nearest = nearestId();
    nlohmann::json list = nlohmann::json::array();
    for (const Region &region : m_regions)
        list.push_back(record(region, nearest));
    return list;
}

nlohmann::json RegionCatalog::bestRegions() const
{
    std::vector<const Region *> byDistance;
    for (const Region &region : m_regions)
        byDistance.push_back(&region);
    // stable_sort keeps catalog order among equal distances, the same tie rule as nearestId, so
    // the first best region is the one flagged as nearest.
    std::stable_sort(byDistance.begin(), byDistance.end(), [](const Region *a, const Region *b) {
        return kilometresFromUser(*a) < kilometresFromUser(*b);
    });
    const std::int64_t nearest = nearestId();
    nlohmann::json list = nlohmann::json::array();
    // At most three regions, fewer only if the catalog held fewer.
    for (size_t i = 0; i < std::min(bestRegionCount, byDistance.size()); ++i)
        list.push_back(record(*byDistance[i], nearest));
    return list;
}

} // namespace morvane::standin

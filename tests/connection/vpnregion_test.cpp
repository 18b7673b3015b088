#include "connection/vpnregion.h"
#include "platform/json/decodingerror.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace morvane;

namespace {

nlohmann::json paris()
{
    return nlohmann::json::parse(R"({
        "id": 12, "is_streaming": true, "is_free": false, "is_alive": true,
        "server_domain": "fr1.example.net", "city": "Paris", "country_code": "FR",
        "is_p2p": false, "ip": "192.0.2.10", "load_percentage": 37,
        "country_name": "France", "distance": 420, "is_nearest": false,
        "location": {"latitude": 48.8566, "longitude": 2.3522},
        "short_name": "FR", "continent": "Europe"
    })");
}

QList<VPNRegion> decodeOne(const nlohmann::json &element)
{
    return VPNRegion::decodeList(nlohmann::json::array({element}));
}

TEST(VPNRegion, DecodesEveryField)
{
    nlohmann::json element = paris();
    element["added_by_a_newer_service"] = {1, 2, 3};
    const QList<VPNRegion> regions = decodeOne(element);
    ASSERT_EQ(regions.size(), 1);
    const VPNRegion &r = regions.front();
    EXPECT_EQ(r.id(), 12);
    EXPECT_TRUE(r.is_streaming());
    EXPECT_FALSE(r.is_free());
    EXPECT_TRUE(r.is_alive());
    EXPECT_EQ(r.server_domain(), QStringLiteral("fr1.example.net"));
    EXPECT_EQ(r.city(), QStringLiteral("Paris"));
    EXPECT_EQ(r.country_code(), QStringLiteral("FR"));
    EXPECT_FALSE(r.is_p2p());
    EXPECT_EQ(r.ip(), QStringLiteral("192.0.2.10"));
    EXPECT_EQ(r.load_percentage(), 37);
    EXPECT_EQ(r.country_name(), QStringLiteral("France"));
    EXPECT_EQ(r.distance(), 420);
    EXPECT_FALSE(r.is_nearest());
    EXPECT_EQ(r.location().latitude, 48.8566f) << "the nearest 32-bit float";
    EXPECT_EQ(r.location().longitude, 2.3522f);
    EXPECT_EQ(r.short_name(), QStringLiteral("FR"));
    EXPECT_EQ(r.continent(), QStringLiteral("Europe"));
}

TEST(VPNRegion, DistanceIsTheOnlyOptionalField)
{
    nlohmann::json missing = paris();
    missing.erase("distance");
    nlohmann::json null = paris();
    null["distance"] = nullptr;
    EXPECT_FALSE(decodeOne(missing).front().distance().has_value());
    EXPECT_FALSE(decodeOne(null).front().distance().has_value());

    nlohmann::json whole = paris();
    whole["distance"] = 40.0;
    EXPECT_EQ(decodeOne(whole).front().distance(), 40) << "a whole number written with a fraction part";
}

struct Malformation {
    const char *name;
    const char *key;
    nlohmann::json value; // a discarded value removes the key
};

void PrintTo(const Malformation &m, std::ostream *os)
{
    *os << m.name;
}

class VPNRegionRejects : public testing::TestWithParam<Malformation> {};

TEST_P(VPNRegionRejects, TheWholeListWhenOneElementIsMalformed)
{
    const Malformation &m = GetParam();
    nlohmann::json bad = paris();
    if (m.value.is_discarded())
        bad.erase(m.key);
    else
        bad[m.key] = m.value;
    const nlohmann::json list = nlohmann::json::array({paris(), bad, paris()});
    try {
        VPNRegion::decodeList(list);
        FAIL() << "decoded although " << m.name;
    } catch (const DecodingError &error) {
        EXPECT_TRUE(error.codingPath().startsWith(QStringLiteral("[1].") + QLatin1String(m.key)))
            << error.textualDescription().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fields, VPNRegionRejects,
    testing::Values(
        Malformation{"missingCity", "city", nlohmann::json(nlohmann::json::value_t::discarded)},
        Malformation{"nullCity", "city", nullptr},
        Malformation{"numericServerDomain", "server_domain", 7},
        Malformation{"textId", "id", "12"},
        Malformation{"fractionalId", "id", 12.5},
        Malformation{"idBeyond64Bits", "id", 18446744073709551615ull},
        Malformation{"fractionalLoad", "load_percentage", 0.5},
        Malformation{"numberForBoolean", "is_free", 0},
        Malformation{"textDistance", "distance", "near"},
        Malformation{"latitudeBeyondFloat", "location", nlohmann::json{{"latitude", 1e39}, {"longitude", 0}}},
        Malformation{"textLongitude", "location", nlohmann::json{{"latitude", 1}, {"longitude", "2"}}},
        Malformation{"missingLatitude", "location", nlohmann::json{{"longitude", 2}}},
        Malformation{"locationNotAnObject", "location", nlohmann::json::array({1, 2})}),
    [](const testing::TestParamInfo<Malformation> &info) { return std::string(info.param.name); });

TEST(VPNRegion, ADocumentThatIsNotAnArrayOfObjectsIsRejected)
{
    EXPECT_THROW(VPNRegion::decodeList(QByteArray(R"({"errors":true})")), DecodingError);
    EXPECT_THROW(VPNRegion::decodeList(QByteArray("[1]")), DecodingError);
    EXPECT_THROW(VPNRegion::decodeList(QByteArray("not json")), DecodingError);
    EXPECT_TRUE(VPNRegion::decodeList(QByteArray("[]")).isEmpty());
}

TEST(VPNRegion, OnlyIdAndCountryNameChange)
{
    VPNRegion region = decodeOne(paris()).front();
    region.setId(99);
    region.setCountryName(QStringLiteral("Optimal region\nFrance"));
    EXPECT_EQ(region.id(), 99);
    EXPECT_EQ(region.country_name(), QStringLiteral("Optimal region\nFrance"));
    EXPECT_EQ(region.server_domain(), QStringLiteral("fr1.example.net"));
}

} // namespace

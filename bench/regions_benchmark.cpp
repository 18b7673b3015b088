// How much the region list costs on top of parsing it: a reply of 10,000 regions parsed,
// decoded into records, and put into display order.
#include "connection/regionordering.h"
#include "connection/vpnregion.h"

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <random>

using namespace morvane;

namespace {

QByteArray replyOfRegions(int count)
{
    static const char *const countries[] = {"Austria", "Brazil", "Chile", "Deutschland", "Éire", "France", "Ghana",
                                            "Hungary", "Ísland", "Japan", "Kenya", "Latvia", "México", "Norway"};
    std::mt19937 random(42);
    nlohmann::json list = nlohmann::json::array();
    for (int i = 0; i < count; ++i) {
        nlohmann::json region = {
            {"id", i},
            {"is_streaming", i % 3 == 0},
            {"is_free", false},
            {"is_alive", true},
            {"server_domain", "node" + std::to_string(i) + ".example.net"},
            {"city", "City " + std::to_string(i)},
            {"country_code", "XX"},
            {"is_p2p", i % 2 == 0},
            {"ip", "192.0.2." + std::to_string(i % 250)},
            {"load_percentage", int(random() % 100)},
            {"country_name", std::string(countries[random() % std::size(countries)]) + " " + std::to_string(i % 97)},
            {"is_nearest", false},
            {"location", {{"latitude", -60.0 + double(random() % 12000) / 100.0}, {"longitude", double(random() % 36000) / 100.0 - 180.0}}},
            {"short_name", "XX"},
            {"continent", "Europe"},
        };
        if (i % 5 != 0)
            region["distance"] = int(random() % 20000);
        list.push_back(std::move(region));
    }
    return QByteArray::fromStdString(list.dump());
}

const QByteArray &reply()
{
    static const QByteArray body = replyOfRegions(10'000);
    return body;
}

void BM_RawParse(benchmark::State &state)
{
    for (auto _ : state) {
        nlohmann::json document = nlohmann::json::parse(reply().cbegin(), reply().cend());
        benchmark::DoNotOptimize(document);
    }
}

void BM_StrictDecode(benchmark::State &state)
{
    for (auto _ : state) {
        QList<VPNRegion> regions = VPNRegion::decodeList(reply());
        benchmark::DoNotOptimize(regions);
    }
}

void BM_DecodeSortAndOptimal(benchmark::State &state)
{
    for (auto _ : state) {
        QList<VPNRegion> regions = VPNRegion::decodeList(reply());
        RegionOrdering::sortByCountryName(regions);
        const VPNRegion nearest = *RegionOrdering::nearestRegion(regions);
        regions = RegionOrdering::withoutId(regions, nearest.id());
        regions.insert(0, RegionOrdering::optimalEntry(nearest));
        benchmark::DoNotOptimize(regions);
    }
}

} // namespace

BENCHMARK(BM_RawParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StrictDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeSortAndOptimal)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

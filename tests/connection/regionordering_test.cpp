#include "connection/regionordering.h"

#include <gtest/gtest.h>

using namespace morvane;

namespace {

VPNRegion region(qint64 id, const QString &name, std::optional<qint64> distance = std::nullopt)
{
    return VPNRegion(id, false, false, true, QStringLiteral("s%1.example.net").arg(id), QStringLiteral("City"),
                     QStringLiteral("XX"), false, QStringLiteral("192.0.2.1"), 0, name, distance, false, Location{},
                     QStringLiteral("XX"), QStringLiteral("Europe"));
}

QStringList names(const QList<VPNRegion> &regions)
{
    QStringList result;
    for (const VPNRegion &r : regions)
        result << r.country_name();
    return result;
}

TEST(RegionOrdering, SortsByScalarValuesNotByLocaleOrUtf16)
{
    QList<VPNRegion> regions{
        region(1, QStringLiteral("albania")),
        region(2, QStringLiteral("Zimbabwe")),
        region(3, QStringLiteral("\u00C9gypte")),       // É, after every ASCII initial
        region(4, QStringLiteral("\U0001F600 Smile")), // outside the BMP: above U+FFFD, though its UTF-16 lead is not
        region(5, QStringLiteral("\uFFFD Replacement")),
        region(6, QStringLiteral("Austria")),
    };
    RegionOrdering::sortByCountryName(regions);
    EXPECT_EQ(names(regions), (QStringList{QStringLiteral("Austria"), QStringLiteral("Zimbabwe"),
                                           QStringLiteral("albania"), QStringLiteral("\u00C9gypte"),
                                           QStringLiteral("\uFFFD Replacement"), QStringLiteral("\U0001F600 Smile")}));
}

TEST(RegionOrdering, ComposedAndDecomposedNamesCompareEqualAndKeepTheirOrder)
{
    QList<VPNRegion> regions{
        region(1, QStringLiteral("E\u0301ire")), // decomposed É
        region(2, QStringLiteral("F")),
        region(3, QStringLiteral("\u00C9ire")), // composed É
    };
    RegionOrdering::sortByCountryName(regions);
    ASSERT_EQ(regions.size(), 3);
    EXPECT_EQ(regions[0].id(), 2);
    EXPECT_EQ(regions[1].id(), 1) << "stable among equal names";
    EXPECT_EQ(regions[2].id(), 3);
}

TEST(RegionOrdering, NearestRegionPrefersAKnownDistanceAndTheFirstOnATie)
{
    QList<VPNRegion> regions{region(1, QStringLiteral("Chile"), 40), region(2, QStringLiteral("Austria")),
                             region(3, QStringLiteral("Brazil"), 40)};
    RegionOrdering::sortByCountryName(regions);
    EXPECT_EQ(RegionOrdering::nearestRegion(regions)->id(), 3) << "Brazil sorts before Chile";

    const QList<VPNRegion> noDistances{region(7, QStringLiteral("B")), region(8, QStringLiteral("A"))};
    EXPECT_EQ(RegionOrdering::nearestRegion(noDistances)->id(), 7);
    EXPECT_FALSE(RegionOrdering::nearestRegion({}).has_value());

    const QList<VPNRegion> extreme{region(1, QStringLiteral("A")),
                                   region(2, QStringLiteral("B"), std::numeric_limits<qint64>::max())};
    EXPECT_EQ(RegionOrdering::nearestRegion(extreme)->id(), 1) << "the largest distance ties with none";
}

TEST(RegionOrdering, OptimalEntryKeepsEverythingButTheName)
{
    const VPNRegion brazil = region(3, QStringLiteral("Brazil"), 40);
    const VPNRegion entry = RegionOrdering::optimalEntry(brazil);
    EXPECT_EQ(entry.country_name(), QStringLiteral("Optimal region\nBrazil"));
    EXPECT_EQ(entry.id(), 3);
    EXPECT_EQ(entry.server_domain(), brazil.server_domain());
    EXPECT_EQ(entry.distance(), 40);
}

TEST(RegionOrdering, WithoutIdRemovesEveryRegionSharingTheId)
{
    const QList<VPNRegion> regions{region(1, QStringLiteral("A")), region(2, QStringLiteral("B")),
                                   region(1, QStringLiteral("C"))};
    EXPECT_EQ(names(RegionOrdering::withoutId(regions, 1)), QStringList{QStringLiteral("B")});
}

} // namespace

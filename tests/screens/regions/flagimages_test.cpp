#include "screens/regions/flagimages.h"

#include "qtprinters.h"
#include "regioncatalog.h"

#include <QImage>

#include <gtest/gtest.h>

#include <set>

using namespace morvane;

namespace {

const QSize rowFrame(50, 50);

TEST(FlagImagesTest, EveryCountryOfTheStandInServiceAndEveryNamedExtraHasAFlagFittedToTheFrame)
{
    std::set<QString> names{QStringLiteral("eu"),     QStringLiteral("uk"),     QStringLiteral("gb-eng"),
                            QStringLiteral("gb-nir"), QStringLiteral("gb-sct"), QStringLiteral("gb-wls")};
    const standin::RegionCatalog catalog;
    for (const standin::Region &region : catalog.regions())
        names.insert(QString::fromStdString(region.countryCode).toLower());

    FlagImages flags;
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        const QPixmap flag = flags.flag(name, rowFrame, 1.0);
        ASSERT_FALSE(flag.isNull());
        EXPECT_EQ(flag.size(), QSize(50, 37)) << "four by three, as wide as the frame";
    }
}

TEST(FlagImagesTest, UKShowsTheUnitedKingdomsFlag)
{
    FlagImages flags;
    EXPECT_EQ(flags.flag(QStringLiteral("uk"), rowFrame, 1.0).toImage(),
              flags.flag(QStringLiteral("gb"), rowFrame, 1.0).toImage());
}

TEST(FlagImagesTest, NamesWithoutAFlagGiveNothing)
{
    FlagImages flags;
    for (const QString &name : {QString(), QStringLiteral("zz"), QStringLiteral("xx"), QStringLiteral("DE"),
                                QStringLiteral("../images/logo"), QStringLiteral("de.png")}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(flags.flag(name, rowFrame, 1.0).isNull());
    }
}

TEST(FlagImagesTest, EachSizeIsDrawnOnceAndKept)
{
    FlagImages flags;
    const QPixmap first = flags.flag(QStringLiteral("de"), rowFrame, 1.0);
    EXPECT_EQ(flags.flag(QStringLiteral("de"), rowFrame, 1.0).cacheKey(), first.cacheKey());

    const QPixmap sharp = flags.flag(QStringLiteral("de"), rowFrame, 2.0);
    EXPECT_NE(sharp.cacheKey(), first.cacheKey());
    EXPECT_EQ(sharp.size(), QSize(100, 75)) << "pixels for a screen of twice the density";
    EXPECT_EQ(sharp.deviceIndependentSize(), QSizeF(50, 37.5));
    EXPECT_EQ(flags.flag(QStringLiteral("de"), QSize(20, 20), 1.0).size(), QSize(20, 15));
}

} // namespace

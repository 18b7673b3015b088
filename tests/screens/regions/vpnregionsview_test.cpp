#include "connection/morvanecontroller.h"
#include "platform/vpn/vpnstatus.h"
#include "screens/regions/regionsearchfield.h"
#include "screens/regions/vpnregionsview.h"
#include "service/client.h"
#include "service/preferences.h"

#include "clientloopbackservice.h"
#include "qtprinters.h"
#include "regionjson.h"
#include "../screentesting.h"

#include <QLabel>
#include <QListView>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QAbstractButton>

#include <gtest/gtest.h>

using namespace morvane;
using morvane::test::ClientLoopbackService;
using morvane::test::finishQueuedBlocks;
using morvane::test::ScriptedReply;

namespace {

const QString optimalGermany = QStringLiteral("Optimal region\nDeutschland");

nlohmann::json place(qint64 id, const QString &country, const QString &city, const char *code, qint64 distance)
{
    nlohmann::json region = test::regionJSON(id, country, distance);
    region["city"] = city.toStdString();
    region["country_code"] = code;
    return region;
}

// The requests the client starts, in the order it starts them.
class RequestLog : public QObject {
public:
    RequestLog() { Client::shared().networkAccessManager().installEventFilter(this); }
    ~RequestLog() override { Client::shared().networkAccessManager().removeEventFilter(this); }

    int started = 0;
    QStringList paths;

protected:
    // A reply is made a child of the manager while it is being built; its address can be read a
    // turn later, long before the reply is done with.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::ChildAdded) {
            ++started;
            QMetaObject::invokeMethod(
                this,
                [this, reply = QPointer<QObject>(static_cast<QChildEvent *>(event)->child())] {
                    if (auto *networkReply = qobject_cast<QNetworkReply *>(reply.data()))
                        paths.append(networkReply->url().path().section(QStringLiteral("/api/"), 1));
                },
                Qt::QueuedConnection);
        }
        return false;
    }
};

class VPNRegionsViewTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The service's order. Deutschland is the nearest, so it heads the list as the optimal entry;
        // Chile is the region stored from an earlier session.
        const nlohmann::json regions = nlohmann::json::array({
            place(1, QStringLiteral("Deutschland"), QStringLiteral("Berlin"), "DE", 300),
            place(2, QStringLiteral("Österreich"), QStringLiteral("Wien"), "AT", 500),
            place(3, QStringLiteral("Brasil"), QStringLiteral("São Paulo"), "BR", 9000),
            place(4, QStringLiteral("Brasil Norte"), QStringLiteral("Manaus"), "BR", 8000),
            place(5, QStringLiteral("United Kingdom"), QStringLiteral("London"), "UK", 800),
            place(6, QStringLiteral("Chile"), QStringLiteral("Santiago"), "CL", 12000),
        });
        Preferences::setServer(test::serverFor(QStringLiteral("Chile")));
        Preferences::setConfigId(chileId);
        service.setReply("/api/users/me/regions", ScriptedReply::json(test::dump(regions)));
        service.setReply("/api/users/me/plan", ScriptedReply::json(R"({"status": "active", "name": "Monthly"})"));
        ctrl = std::make_unique<MorvaneController>();
        view = std::make_unique<VPNRegionsView>(ctrl.get());
        view->resize(340, 520);

        QSignalSpy plan(ctrl.get(), &MorvaneController::subscriptionChanged);
        QSignalSpy trial(ctrl.get(), &MorvaneController::isTrialPossibleChanged);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return ctrl->regions().size() == 6 && !plan.isEmpty() && !trial.isEmpty(); },
                                    10000));
        ASSERT_TRUE(finishQueuedBlocks());
    }

    template <typename Widget> Widget *child(const QString &name)
    {
        auto *found = view->findChild<Widget *>(name);
        EXPECT_TRUE(found) << name.toStdString();
        return found;
    }
    RegionSearchField *searchField() { return child<RegionSearchField>(QStringLiteral("searchField")); }
    QAbstractButton *clearButton() { return child<QAbstractButton>(QStringLiteral("clearButton")); }
    QListView *list() { return child<QListView>(QStringLiteral("regionList")); }

    QStringList shownNames()
    {
        QStringList names;
        for (int row = 0; row < list()->model()->rowCount(); ++row)
            names.append(list()->model()->index(row, 0).data().toString());
        return names;
    }
    QStringList highlightedNames()
    {
        QStringList names;
        for (const QModelIndex &index : list()->selectionModel()->selectedIndexes())
            names.append(index.data().toString());
        return names;
    }
    QModelIndex rowNamed(const QString &name)
    {
        const QModelIndexList found =
            list()->model()->match(list()->model()->index(0, 0), Qt::DisplayRole, name, 1, Qt::MatchExactly);
        EXPECT_EQ(found.size(), 1) << name.toStdString();
        return found.value(0);
    }
    void clickRow(const QString &name)
    {
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, list()->visualRect(rowNamed(name)).center());
    }
    void search(const QString &text)
    {
        searchField()->setFocus();
        test::typeText(searchField(), text);
    }
    void pressInList(Qt::Key key)
    {
        list()->setFocus();
        QTest::keyClick(list(), key);
    }
    QString cursorName() { return list()->currentIndex().data().toString(); }

    static constexpr qint64 chileId = 6;
    static inline const QStringList everyRegion{optimalGermany,
                                                QStringLiteral("Brasil"),
                                                QStringLiteral("Brasil Norte"),
                                                QStringLiteral("Chile"),
                                                QStringLiteral("United Kingdom"),
                                                QStringLiteral("Österreich")};

    ClientLoopbackService service;
    std::unique_ptr<MorvaneController> ctrl;
    std::unique_ptr<VPNRegionsView> view;
};

TEST_F(VPNRegionsViewTest, ShowsTheTitleAnEmptySearchAndEveryRegionInTheControllersOrderWithTheStoredOneHighlighted)
{
    EXPECT_EQ(child<QLabel>(QStringLiteral("title"))->text(), QStringLiteral("VPN Regions List:"));
    EXPECT_TRUE(searchField()->text().isEmpty());
    EXPECT_EQ(searchField()->placeholderText(), QStringLiteral("Search by country or city..."));
    EXPECT_TRUE(child<QLabel>(QStringLiteral("magnifier"))->isVisible());
    EXPECT_FALSE(clearButton()->isVisible());
    EXPECT_EQ(shownNames(), everyRegion);
    EXPECT_EQ(highlightedNames(), QStringList{QStringLiteral("Chile")});
}

TEST_F(VPNRegionsViewTest, TheSearchKeepsNamesOrCitiesContainingTheTextIgnoringCaseButNotAccentsOrBlanks)
{
    struct Case {
        const char *why;
        QString typed;
        QStringList shown;
    };
    const QList<Case> cases{
        {"a city only", QStringLiteral("Wien"), {QStringLiteral("Österreich")}},
        {"a country name only", QStringLiteral("Deutsch"), {optimalGermany}},
        {"capitals find a mixed-case name", QStringLiteral("UNITED"), {QStringLiteral("United Kingdom")}},
        {"the optimal entry by its first line", QStringLiteral("OPTIMAL"), {optimalGermany}},
        {"no accent does not find an accented name", QStringLiteral("Osterreich"), {}},
        {"no accent does not find an accented city", QStringLiteral("Sao"), {}},
        {"an accent typed as a combining mark", QStringLiteral("O\u0308sterreich"), {QStringLiteral("Österreich")}},
        {"a trailing blank is part of the text", QStringLiteral("Brasil "), {QStringLiteral("Brasil Norte")}},
        {"matches keep the list's order",
         QStringLiteral("a"),
         {optimalGermany, QStringLiteral("Brasil"), QStringLiteral("Brasil Norte"), QStringLiteral("Chile")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        search(c.typed);
        EXPECT_EQ(searchField()->text(), c.typed);
        EXPECT_EQ(shownNames(), c.shown);
        QTest::mouseClick(clearButton(), Qt::LeftButton);
        EXPECT_EQ(shownNames(), everyRegion);
    }
}

TEST_F(VPNRegionsViewTest, TheClearButtonShowsFromTheFirstCharacterAndEmptiesTheSearch)
{
    search(QStringLiteral("U"));
    EXPECT_TRUE(clearButton()->isVisible());
    EXPECT_EQ(shownNames(), (QStringList{optimalGermany, QStringLiteral("Brasil"), QStringLiteral("Brasil Norte"),
                                         QStringLiteral("United Kingdom")}));

    QTest::mouseClick(clearButton(), Qt::LeftButton);
    EXPECT_TRUE(searchField()->text().isEmpty());
    EXPECT_FALSE(clearButton()->isVisible());
    EXPECT_EQ(shownNames(), everyRegion);
    EXPECT_EQ(highlightedNames(), QStringList{QStringLiteral("Chile")});
}

TEST_F(VPNRegionsViewTest, TheOptimalEntryShowsBothLinesOfItsName)
{
    test::settleLayouts(view.get());
    const QRect row = list()->visualRect(rowNamed(optimalGermany));
    const QImage picture = list()->viewport()->grab(row).toImage();
    // The name's column starts after the flag and the divider: count the bands of ink in it.
    const int nameLeft = 80;
    int bands = 0;
    bool inInk = false;
    for (int y = 0; y < picture.height(); ++y) {
        bool ink = false;
        for (int x = nameLeft; x < nameLeft + 40 && !ink; ++x)
            ink = qGray(picture.pixel(x, y)) < 128;
        bands += ink && !inInk;
        inInk = ink;
    }
    EXPECT_EQ(bands, 2);
}

TEST_F(VPNRegionsViewTest, EachRowShowsItsFlagAndACodeWithoutOneLeavesTheSquareEmpty)
{
    QList<VPNRegion> regions = ctrl->regions();
    // The service's code for a region of no country.
    regions.append(test::regionRecord(9, QStringLiteral("Atlantis")));
    ctrl->setRegions(regions);
    ASSERT_TRUE(finishQueuedBlocks());

    const auto flagSquare = [this](const QString &name) {
        const QRect row = list()->visualRect(rowNamed(name));
        const QRect square(row.left() + 8, row.center().y() - 24, 50, 50);
        return list()->viewport()->grab(square).toImage();
    };
    const auto holds = [](const QImage &picture, QColor color) {
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const QColor pixel = picture.pixelColor(x, y);
                if (qAbs(pixel.red() - color.red()) + qAbs(pixel.green() - color.green())
                        + qAbs(pixel.blue() - color.blue()) < 30)
                    return true;
            }
        return false;
    };
    EXPECT_TRUE(holds(flagSquare(optimalGermany), QColor(0xFF, 0xCE, 0x00))) << "the gold of Germany's flag";
    EXPECT_TRUE(holds(flagSquare(QStringLiteral("United Kingdom")), QColor(0x01, 0x21, 0x69)))
        << "\"uk\" shows the blue of the United Kingdom's flag";

    const QImage empty = flagSquare(QStringLiteral("Atlantis"));
    const QColor background = list()->palette().color(QPalette::Base);
    for (int y = 0; y < empty.height(); ++y)
        for (int x = 0; x < empty.width(); ++x)
            ASSERT_EQ(empty.pixelColor(x, y), background) << x << "," << y;
}

TEST_F(VPNRegionsViewTest, ChoosingAnotherRegionHandsItToTheControllerOnceOnALaterTurn)
{
    ctrl->setSubscription(MorvaneController::expiredPlanCaption);
    QSignalSpy pricing(ctrl.get(), &MorvaneController::showPricingChanged);

    clickRow(QStringLiteral("Brasil"));
    EXPECT_EQ(ctrl->currentRegion(), 3);
    EXPECT_EQ(highlightedNames(), QStringList{QStringLiteral("Brasil")});
    EXPECT_TRUE(pricing.isEmpty()) << "not from inside the click";

    ASSERT_TRUE(finishQueuedBlocks());
    ASSERT_TRUE(finishQueuedBlocks());
    EXPECT_EQ(pricing.count(), 1);
    EXPECT_TRUE(ctrl->showPricing());

    clickRow(QStringLiteral("Brasil"));
    ASSERT_TRUE(finishQueuedBlocks());
    EXPECT_EQ(pricing.count(), 1) << "the chosen row chosen again";
}

TEST_F(VPNRegionsViewTest, ChoosingTheStoredRegionCallsNothing)
{
    ctrl->setSubscription(MorvaneController::expiredPlanCaption);
    // As the map would, while the stored region stays Chile.
    ctrl->setCurrentRegion(3);
    ASSERT_TRUE(finishQueuedBlocks());
    QSignalSpy pricing(ctrl.get(), &MorvaneController::showPricingChanged);

    clickRow(QStringLiteral("Chile"));
    EXPECT_EQ(ctrl->currentRegion(), chileId);
    ASSERT_TRUE(finishQueuedBlocks());
    EXPECT_TRUE(pricing.isEmpty());
}

TEST_F(VPNRegionsViewTest, AChosenRegionIsStoredForTheNextConnect)
{
    // A tunnel on its way down: the choice is only stored.
    ctrl->setConnected(VPNStatus::Disconnecting);
    clickRow(QStringLiteral("United Kingdom"));
    EXPECT_EQ(Preferences::configId(), chileId);

    ASSERT_TRUE(finishQueuedBlocks());
    EXPECT_EQ(Preferences::configId(), 5);
    EXPECT_EQ(Preferences::server(), test::serverFor(QStringLiteral("United Kingdom")));
    EXPECT_EQ(Preferences::countryConnected(), QStringLiteral("United Kingdom"));
}

TEST_F(VPNRegionsViewTest, ArrowsHomeAndEndMoveTheCursorAndReturnOrSpaceChooses)
{
    pressInList(Qt::Key_Down);
    EXPECT_EQ(cursorName(), QStringLiteral("United Kingdom")) << "from the chosen row";
    EXPECT_EQ(ctrl->currentRegion(), chileId) << "moving is not choosing";
    EXPECT_EQ(highlightedNames(), QStringList{QStringLiteral("Chile")});

    pressInList(Qt::Key_Home);
    EXPECT_EQ(cursorName(), optimalGermany);
    pressInList(Qt::Key_End);
    EXPECT_EQ(cursorName(), QStringLiteral("Österreich"));
    pressInList(Qt::Key_Return);
    EXPECT_EQ(ctrl->currentRegion(), 2);
    EXPECT_EQ(highlightedNames(), QStringList{QStringLiteral("Österreich")});

    pressInList(Qt::Key_Up);
    pressInList(Qt::Key_Space);
    EXPECT_EQ(ctrl->currentRegion(), 5);
}

TEST_F(VPNRegionsViewTest, TypingInTheListSearchesAndDownGoesBackToTheFirstMatch)
{
    list()->setFocus();
    test::typeText(list(), QStringLiteral("bra"));
    EXPECT_TRUE(searchField()->hasFocus());
    EXPECT_EQ(searchField()->text(), QStringLiteral("bra"));
    EXPECT_EQ(shownNames(), (QStringList{QStringLiteral("Brasil"), QStringLiteral("Brasil Norte")}));

    QTest::keyClick(searchField(), Qt::Key_Down);
    EXPECT_TRUE(list()->hasFocus());
    EXPECT_EQ(cursorName(), QStringLiteral("Brasil"));
    QTest::keyClick(list(), Qt::Key_Down);
    QTest::keyClick(list(), Qt::Key_Enter);
    EXPECT_EQ(ctrl->currentRegion(), 4);
}

TEST_F(VPNRegionsViewTest, TheHighlightFollowsTheControllersChoiceThroughSearchesAndNewLists)
{
    ctrl->setCurrentRegion(5);
    EXPECT_EQ(highlightedNames(), QStringList{QStringLiteral("United Kingdom")});

    search(QStringLiteral("Bra"));
    EXPECT_TRUE(highlightedNames().isEmpty());
    QTest::mouseClick(clearButton(), Qt::LeftButton);
    EXPECT_EQ(highlightedNames(), QStringList{QStringLiteral("United Kingdom")});

    ctrl->setRegions({test::regionRecord(7, QStringLiteral("Japan")), test::regionRecord(5, QStringLiteral("Kingdom"))});
    EXPECT_EQ(highlightedNames(), QStringList{QStringLiteral("Kingdom")});
}

TEST_F(VPNRegionsViewTest, AChoiceMadeElsewhereIsBroughtIntoViewAndTheKeyboardGoesOnFromIt)
{
    QList<VPNRegion> many;
    for (qint64 id = 100; id < 400; ++id)
        many.append(test::regionRecord(id, QStringLiteral("Region %1").arg(id)));
    ctrl->setRegions(many);
    ctrl->setCurrentRegion(100);
    ASSERT_TRUE(finishQueuedBlocks());
    ctrl->setCurrentRegion(399);
    ASSERT_TRUE(finishQueuedBlocks());
    const QRect row = list()->visualRect(rowNamed(QStringLiteral("Region 399")));
    EXPECT_TRUE(list()->viewport()->rect().contains(row)) << "the last of 300 rows";

    ctrl->setCurrentRegion(250);
    pressInList(Qt::Key_Down);
    EXPECT_EQ(cursorName(), QStringLiteral("Region 251")) << "the keyboard goes on from the new choice";
}

TEST_F(VPNRegionsViewTest, EachAppearanceLoadsTheRegionsThenThePlanOnALaterTurn)
{
    for (int appearance = 1; appearance <= 2; ++appearance) {
        SCOPED_TRACE(appearance);
        view->hide();
        ASSERT_TRUE(finishQueuedBlocks());
        RequestLog log;
        view->show();
        EXPECT_EQ(log.started, 0) << "nothing from inside the show";
        ASSERT_TRUE(finishQueuedBlocks());
        ASSERT_TRUE(QTest::qWaitFor([&] { return log.paths.size() == 3; }, 5000));
        EXPECT_EQ(log.paths, (QStringList{QStringLiteral("users/me/regions"), QStringLiteral("users/me/plan"),
                                          QStringLiteral("users/me/istrialpossible")}));
    }
}

TEST_F(VPNRegionsViewTest, PicturesOfTheListAndOfASearch)
{
    const auto save = [this](const QString &name) {
        ASSERT_TRUE(finishQueuedBlocks());
        test::settleLayouts(view.get());
        const QString path = QStringLiteral(MORVANE_TEST_TMP "/%1.png").arg(name);
        EXPECT_TRUE(view->grab().save(path)) << path.toStdString();
    };
    save(QStringLiteral("regions-list"));
    search(QStringLiteral("bra"));
    save(QStringLiteral("regions-search"));
}

} // namespace

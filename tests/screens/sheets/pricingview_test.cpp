#include "screens/sheets/pricingview.h"

#include "screens/controls/filledtextbutton.h"
#include "screens/controls/symbolbutton.h"
#include "screens/sheets/planrow.h"
#include "screens/standardstyle.h"
#include "service/preferences.h"

#include "sheetfixture.h"
#include "updatertestsupport.h"

#include <QLabel>
#include <QSignalSpy>

#include <algorithm>
#include <optional>

using namespace morvane;

namespace {

const QString checkout = QStringLiteral("https://" MORVANE_WEB_HOST "/checkout?plan=");

class PricingViewTest : public test::SheetFixture<PricingView> {
protected:
    QList<PlanRow *> cards() const { return view->findChildren<PlanRow *>(); }
    QLabel *notice() { return child<QLabel>(QStringLiteral("expiryNotice")); }

    // What each card's "Get" opens, in card order.
    QStringList openedAddresses()
    {
        test::OpenedURLs opened;
        for (PlanRow *card : cards())
            QTest::mouseClick(card->findChild<FilledTextButton *>(QStringLiteral("getButton")), Qt::LeftButton);
        QStringList addresses;
        for (const QUrl &url : opened.urls()) {
            EXPECT_TRUE(url.isValid()) << url.errorString().toStdString();
            addresses.append(QString::fromUtf8(url.toEncoded()));
        }
        return addresses;
    }

    static QStringList lineTexts(const QWidget *card, const QString &name)
    {
        QStringList texts;
        for (const QLabel *label : card->findChildren<QLabel *>(name))
            texts.append(label->text());
        return texts;
    }
};

TEST_F(PricingViewTest, EachCardOpensItsCheckoutWithTheEmailAsWrittenWhereAURLCanCarryIt)
{
    const struct {
        std::optional<QString> stored;
        QString inAddress;
    } cases[] = {
        {std::nullopt, QString()},
        {QString(), QString()},
        {QStringLiteral("ann@example.com"), QStringLiteral("ann@example.com")},
        {QStringLiteral("ann+vpn@example.com"), QStringLiteral("ann+vpn@example.com")},
        {QStringLiteral("tom&jerry=friends@example.com"), QStringLiteral("tom&jerry=friends@example.com")},
        {QStringLiteral("zoë@exämple.com"), QStringLiteral("zo%C3%AB@ex%C3%A4mple.com")},
        {QStringLiteral("{ann}@example.com"), QStringLiteral("%7Bann%7D@example.com")},
        {QStringLiteral("100%@example.com"), QStringLiteral("100%25@example.com")},
        // Unencoded, "#" would end the query and drop the trial flag.
        {QStringLiteral("ann#1@example.com"), QStringLiteral("ann%231@example.com")},
        {QStringLiteral("\"ann smith\"@example.com"), QStringLiteral("%22ann%20smith%22@example.com")},
    };
    for (const auto &[stored, inAddress] : cases) {
        for (const bool trial : {false, true}) {
            SCOPED_TRACE((stored.value_or(QStringLiteral("(no e-mail)")) + (trial ? " with trial" : "")).toStdString());
            Preferences::setEmail(stored);
            ctrl.setIsTrialPossible(trial);
            open();
            const QString tail = QStringLiteral("&email=") + inAddress + (trial ? QStringLiteral("&trial=1") : QString());
            EXPECT_EQ(openedAddresses(),
                      (QStringList{checkout + "1m" + tail, checkout + "1y" + tail, checkout + "lifetime" + tail}));
        }
    }
}

TEST_F(PricingViewTest, TheEmailIsTheOneStoredWhenTheSheetWasBuilt)
{
    Preferences::setEmail(QStringLiteral("first@example.com"));
    open();
    Preferences::setEmail(QStringLiteral("second@example.com"));
    ctrl.setSubscription(QStringLiteral("Current Plan: Trial"));
    EXPECT_EQ(openedAddresses().first(), checkout + "1m&email=first@example.com");
}

TEST_F(PricingViewTest, TheCardsShowMonthYearLifetimeWithTheirBenefitsInOrder)
{
    open();
    const QList<PlanRow *> shown = cards();
    ASSERT_EQ(shown.size(), 3);
    const QStringList benefits = {QStringLiteral("• 5 devices"), QStringLiteral("• Unlimited access to all VPN servers"),
                                  QStringLiteral("• 24/7 Technical support"), QStringLiteral("• Premium support")};
    const QStringList expected[] = {
        {QStringLiteral("1 Month Plan"), QStringLiteral("1 month"), QStringLiteral("$2.99")},
        {QStringLiteral("1 Year Plan"), QStringLiteral("1 year"), QStringLiteral("$29.99")},
        {QStringLiteral("Lifetime Plan"), QStringLiteral("Forever"), QStringLiteral("$249.99")},
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ((QStringList{lineTexts(shown[i], QStringLiteral("name")).value(0),
                               lineTexts(shown[i], QStringLiteral("duration")).value(0),
                               lineTexts(shown[i], QStringLiteral("price")).value(0)}),
                  expected[i]);
        EXPECT_EQ(lineTexts(shown[i], QStringLiteral("benefit")), benefits);
        EXPECT_EQ(shown[i]->findChild<FilledTextButton *>(QStringLiteral("getButton"))->text(), QStringLiteral("   Get   "));
        if (i > 0) {
            EXPECT_LT(shown[i - 1]->geometry().right(), shown[i]->geometry().left()) << "side by side, in order";
        }
    }
}

TEST_F(PricingViewTest, TheTrialLineShowsOnlyOnTheYearCardWhileATrialIsPossible)
{
    open();
    const auto promoted = [this] {
        QStringList names;
        for (PlanRow *card : cards())
            if (card->findChild<QLabel *>(QStringLiteral("trialPromotion"))->isVisible())
                names.append(card->plan().name);
        return names;
    };
    EXPECT_TRUE(promoted().isEmpty());

    ctrl.setIsTrialPossible(true);
    EXPECT_EQ(promoted(), QStringList{QStringLiteral("1 Year Plan")}) << "the open sheet follows at once";
    EXPECT_EQ(cards()[1]->findChild<QLabel *>(QStringLiteral("trialPromotion"))->text(),
              QStringLiteral("🎉 7-day Free Trial Promo! 🎉"));
    EXPECT_TRUE(openedAddresses().first().endsWith(QStringLiteral("&trial=1"))) << "and so do the addresses";
    ctrl.setSubscription(MorvaneController::expiredPlanCaption);
    EXPECT_TRUE(QTest::qWaitFor(
        [this] {
            const QList<PlanRow *> shown = cards();
            return std::all_of(shown.cbegin(), shown.cend(), [](const PlanRow *card) {
                return card->height() >= card->minimumSizeHint().height();
            });
        },
        5000))
        << "the sheet grows with its content: no card is cut off";
    saveScreenshot(QStringLiteral("pricing-sheet"));

    ctrl.setIsTrialPossible(false);
    EXPECT_TRUE(promoted().isEmpty());
    EXPECT_FALSE(openedAddresses().first().contains(QStringLiteral("trial")));
}

TEST_F(PricingViewTest, TheExpiryNoticeShowsOnlyForTheExactExpiredCaption)
{
    open();
    const struct {
        QString caption;
        bool shown;
    } cases[] = {
        {QString(), false},
        {QStringLiteral("Current Plan: Lifetime"), false},
        {QStringLiteral("your plan has expired"), false},
        {QStringLiteral("Your Plan Has Expired "), false},
        {QStringLiteral("Your Plan Has Expired"), true},
    };
    for (const auto &[caption, shown] : cases) {
        SCOPED_TRACE(caption.toStdString());
        ctrl.setSubscription(caption);
        EXPECT_EQ(notice()->isVisible(), shown);
    }
    EXPECT_EQ(notice()->text(), QStringLiteral("🚨 Attention! Your plan has expired. To continue using our services, "
                                               "please renew or upgrade now."));
    test::settleLayouts(view);
    const QWidget *close = child<SymbolButton>(QStringLiteral("closeButton"));
    EXPECT_LT(notice()->mapTo(view, QPoint(0, 0)).x(), close->mapTo(view, QPoint(0, 0)).x());
    EXPECT_GT(close->mapTo(view, QPoint(close->width(), 0)).x(), view->width() - 2 * StandardMetrics::padding - 1)
        << "the close button stays at the trailing end";
}

TEST_F(PricingViewTest, TheCloseButtonTurnsTheFlagOff)
{
    ctrl.setShowPricing(true);
    open();
    test::OpenedURLs opened;
    QTest::mouseClick(child<SymbolButton>(QStringLiteral("closeButton")), Qt::LeftButton);
    EXPECT_FALSE(ctrl.showPricing());
    EXPECT_TRUE(opened.urls().isEmpty());
}

} // namespace

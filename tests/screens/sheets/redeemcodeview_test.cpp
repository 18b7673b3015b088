#include "screens/sheets/redeemcodeview.h"

#include "screens/controls/symbolbutton.h"
#include "screens/controls/primarybutton.h"
#include "screens/sheets/windowsize.h"
#include "service/preferences.h"

#include "clientloopbackservice.h"
#include "voucherverdicts.h"
#include "sheetfixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>

using namespace morvane;
using morvane::test::voucherPath;

namespace {


class RedeemCodeViewTest : public test::SheetFixture<RedeemCodeView> {
protected:
    RedeemCodeViewTest()
    {
        Preferences::setEmail(QStringLiteral("ann+vpn@example.com"));
        ctrl.setShowRedeem(true);
    }

    QLineEdit *field() { return child<QLineEdit>(QStringLiteral("codeField")); }
    PrimaryButton *redeemButton() { return child<PrimaryButton>(QStringLiteral("redeemButton")); }

    // The voucher requests the service has received so far.
    QList<test::RecordedRequest> voucherRequests() const
    {
        QList<test::RecordedRequest> found;
        for (const test::RecordedRequest &request : service.requests())
            if (request.target == voucherPath)
                found.append(request);
        return found;
    }

    test::ClientLoopbackService service;
};

TEST_F(RedeemCodeViewTest, EveryKeystrokeWritesTheCodeAndTheFieldShowsTheControllersCode)
{
    ctrl.setCode(QStringLiteral("OLD"));
    open();
    EXPECT_EQ(field()->text(), QStringLiteral("OLD"));
    EXPECT_EQ(field()->placeholderText(), QStringLiteral("Code"));
    EXPECT_EQ(field()->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);

    field()->clear();
    QSignalSpy written(&ctrl, &MorvaneController::codeChanged);
    test::typeText(field(), QStringLiteral("Ab-é"));
    QStringList writes;
    for (const QList<QVariant> &write : written)
        writes.append(write.at(0).toString());
    EXPECT_EQ(writes, (QStringList{QStringLiteral("A"), QStringLiteral("Ab"), QStringLiteral("Ab-"), QStringLiteral("Ab-é")}));

    QTest::keyClick(field(), Qt::Key_Left);
    test::typeText(field(), QStringLiteral("x"));
    EXPECT_EQ(ctrl.code(), QStringLiteral("Ab-xé")) << "typing mid-text keeps the cursor where it is";

    ctrl.setCode(QString());
    EXPECT_EQ(field()->text(), QString()) << "a write from elsewhere shows at once";
}

TEST_F(RedeemCodeViewTest, ReturnAndTheButtonEachRedeemTheCodeAsTypedOnceAndCloseTheSheet)
{
    enum class Press { button, returnKey, keypadEnter };
    const struct {
        const char *name;
        QString code;
        Press press;
    } cases[] = {
        {"button", QStringLiteral("GIFT-2024"), Press::button},
        {"Return", QStringLiteral(" spaced code "), Press::returnKey},
        {"Enter on the keypad, empty", QString(), Press::keypadEnter},
    };
    for (const auto &[name, code, press] : cases) {
        SCOPED_TRACE(name);
        const qsizetype before = voucherRequests().size();
        ctrl.setCode(QString());
        ctrl.setShowRedeem(true);
        open();
        test::typeText(field(), code);
        QSignalSpy flag(&ctrl, &MorvaneController::showRedeemChanged);

        switch (press) {
        case Press::button:
            QTest::mouseClick(redeemButton(), Qt::LeftButton);
            break;
        case Press::returnKey:
            QTest::keyClick(field(), Qt::Key_Return);
            break;
        case Press::keypadEnter:
            QTest::keyClick(field(), Qt::Key_Enter, Qt::KeypadModifier);
            break;
        }
        ASSERT_EQ(flag.count(), 1) << "closed at once, before any reply";
        EXPECT_FALSE(flag.at(0).at(0).toBool());
        ASSERT_TRUE(service.waitForRequests(before + 1));
        ASSERT_TRUE(QTest::qWaitFor([&] { return ctrl.showAlert(); }, 5000));
        const QList<test::RecordedRequest> sent = voucherRequests();
        ASSERT_EQ(sent.size(), before + 1);
        EXPECT_EQ(sent.last().formField("code"), code.toUtf8());
        EXPECT_EQ(sent.last().formField("email"), "ann+vpn@example.com");
        ctrl.setShowAlert(false);
    }
}

TEST_F(RedeemCodeViewTest, TheCloseButtonSendsNothingAndKeepsTheCode)
{
    open();
    test::typeText(field(), QStringLiteral("HALF"));
    QTest::mouseClick(child<SymbolButton>(QStringLiteral("closeButton")), Qt::LeftButton);
    EXPECT_FALSE(ctrl.showRedeem());
    EXPECT_EQ(ctrl.code(), QStringLiteral("HALF"));
    EXPECT_TRUE(test::finishQueuedBlocks());
    EXPECT_TRUE(voucherRequests().isEmpty());
}

TEST_F(RedeemCodeViewTest, TheContentStaysBetween400By250And600By350)
{
    open();
    EXPECT_EQ(WindowSize::min, QSizeF(400, 250));
    EXPECT_EQ(WindowSize::max, QSizeF(600, 350));
    EXPECT_EQ(view->minimumSize(), QSize(400, 250));
    EXPECT_EQ(view->maximumSize(), QSize(600, 350));
    view->resize(view->minimumSize());
    test::settleLayouts(view);
    EXPECT_GE(view->height(), view->layout()->minimumSize().height()) << "everything fits the smallest size";
    EXPECT_EQ(child<QLabel>(QStringLiteral("title"))->text(), QStringLiteral("Redeem a Subscription Code"));
    EXPECT_EQ(redeemButton()->text(), QStringLiteral("Redeem Code"));
    saveScreenshot(QStringLiteral("voucher-sheet"));
}

// From the sheet to the result the main screen's alert shows, against the service.
TEST_F(RedeemCodeViewTest, ARedeemedCodeEndsInTheResultForEachReplyOfTheService)
{
    for (const auto &[reply, message] : test::voucherVerdicts()) {
        SCOPED_TRACE(message.toStdString());
        service.enqueueReply(voucherPath, reply);
        ctrl.setCode(QString());
        ctrl.setShowRedeem(true);
        open();
        test::typeText(field(), QStringLiteral("CODE-1"));
        QTest::keyClick(field(), Qt::Key_Return);
        EXPECT_FALSE(ctrl.showRedeem());

        ASSERT_TRUE(QTest::qWaitFor([this] { return ctrl.showAlert(); }, 5000));
        EXPECT_EQ(ctrl.redeemAlertMessage(), message);
        ctrl.setShowAlert(false);
    }
}

} // namespace

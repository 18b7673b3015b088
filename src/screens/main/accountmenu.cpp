#include "screens/main/accountmenu.h"

#include "connection/morvanecontroller.h"
#include "screens/assetcatalog.h"
#include "screens/main/supportmail.h"
#include "screens/plaintext.h"
#include "screens/standardstyle.h"

#include <QMenu>

namespace morvane {

namespace {

constexpr int symbolPixelSize = 20;
// The e-mail address is cut short past this width, so the compact window keeps its 300 pixels.
constexpr int longestTitleWidth = 200;

} // namespace

AccountMenu::AccountMenu(MorvaneController *ctrl, QWidget *parent) : QToolButton(parent)
{
    setObjectName(QStringLiteral("accountMenu"));
    setAutoRaise(true);
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setIcon(AssetCatalog::symbol(QStringLiteral("person.crop.circle.fill"), StandardColors::blue));
    setIconSize(QSize(symbolPixelSize, symbolPixelSize));

    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("accountMenuItems"));
    setMenu(menu);
    addItem(QStringLiteral("redeemCodeItem"), tr("Redeem Code"), QStringLiteral("rectangle.and.pencil.and.ellipsis.rtl"),
            [ctrl] {
                // A code typed for an earlier redemption is not offered again.
                ctrl->setCode(QString());
                ctrl->toggleShowRedeem();
            });
    addItem(QStringLiteral("settingsItem"), tr("Settings"), QStringLiteral("gearshape"),
            [ctrl] { ctrl->toggleShowSettings(); });
    addItem(QStringLiteral("pricingItem"), tr("Pricing"), QStringLiteral("cart"), [ctrl] { ctrl->toggleShowPricing(); });
    addItem(QStringLiteral("customerSupportItem"), tr("Customer support"), QStringLiteral("envelope"),
            [] { SupportMail::current().open(); });
    addItem(QStringLiteral("logOutItem"), tr("Log out"), QStringLiteral("rectangle.portrait.and.arrow.right"),
            [this] { emit logOutRequested(); });
}

void AccountMenu::setEmail(const std::optional<QString> &email)
{
    // Data, shown as it is: never looked up as a translation.
    m_title = email.value_or(QStringLiteral("UNDEFINED"));
    setToolTip(plainToolTip(m_title));
    setText(plainTitle(fontMetrics().elidedText(m_title, Qt::ElideMiddle, longestTitleWidth)));
}

void AccountMenu::addItem(const QString &objectName, const QString &title, const QString &symbol,
                          const std::function<void()> &action)
{
    QAction *item = menu()->addAction(AssetCatalog::symbol(symbol, palette().color(QPalette::WindowText)), title);
    item->setObjectName(objectName);
    connect(item, &QAction::triggered, this, action);
}

} // namespace morvane

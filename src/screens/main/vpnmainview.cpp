#include "screens/main/vpnmainview.h"

#include "connection/morvanecontroller.h"
#include "connection/vpnhelper.h"
#include "platform/dispatch/mainqueue.h"
#include "platform/keychain/keychain.h"
#include "platform/output/diagnostics.h"
#include "platform/window/windows.h"
#include "screens/contentviewmodel.h"
#include "screens/main/accountmenu.h"
#include "screens/main/connectionpanel.h"
#include "screens/main/mainwindowsize.h"
#include "screens/main/sheetpresenter.h"
#include "screens/map/mapview.h"
#include "screens/sheets/pricingview.h"
#include "screens/sheets/redeemcodeview.h"
#include "screens/sheets/settingsview.h"
#include "screens/standardstyle.h"
#include "service/preferences.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QShowEvent>
#include <QVBoxLayout>

namespace morvane {

namespace {

constexpr int connectionColumnWidth = 300;
constexpr int planCaptionPixelSize = 18;
constexpr int planCaptionLeadingPadding = 60;
constexpr int accountMenuTrailingPadding = 20;

QFont planCaptionFont(QFont font)
{
    // A rounded face where the desktop has one; the usual face otherwise.
    font.setFamilies({QStringLiteral("Comfortaa"), QStringLiteral("Varela Round"), QStringLiteral("Nunito"), font.family()});
    font.setPixelSize(planCaptionPixelSize);
    font.setWeight(QFont::Normal);
    return font;
}

void removeStoredCredentials()
{
    Preferences::setEmail(std::nullopt);
    Preferences::setToken(std::nullopt);
    Preferences::setPassword(std::nullopt);
}

} // namespace

VPNMainView::VPNMainView(ContentViewModel &vm, QWidget *parent)
    : QWidget(parent), m_vm(vm), m_ctrl(new MorvaneController(this))
{
    setObjectName(QStringLiteral("vpnMainView"));

    m_needsLoginRow = new QLabel(tr("Needs login"));
    m_needsLoginRow->setObjectName(QStringLiteral("needsLoginRow"));
    m_needsLoginRow->hide();
    m_needsLoginRow->installEventFilter(this);

    auto *layout = new QVBoxLayout(this);
    // Edge to edge: the compact window is exactly as wide as the connection column.
    layout->setContentsMargins(0, StandardMetrics::spacing, 0, 0);
    layout->addWidget(m_needsLoginRow, 0, Qt::AlignHCenter);
    layout->addSpacing(StandardMetrics::spacing);
    layout->addWidget(makeTopBar());
    layout->addWidget(makeMainRow(), 1);

    presentSheets();
    connect(m_ctrl, &MorvaneController::changed, this, &VPNMainView::refresh);
    // The settings sheet writes the setting while this screen is shown: the caption and the map
    // follow at once.
    Preferences::stored().compactView.subscribe(this, [this](const bool &) { refresh(); });
}

// Each sheet's content is made afresh every time its flag goes up.
void VPNMainView::presentSheets()
{
    MorvaneController *ctrl = m_ctrl;
    new SheetPresenter(this, ctrl, PresentationFlag::showRedeem,
                       SheetPresenter::sheet([ctrl] { return new RedeemCodeView(ctrl); }));
    new SheetPresenter(this, ctrl, PresentationFlag::showSettings,
                       SheetPresenter::sheet([ctrl] { return new SettingsView(ctrl); }));
    new SheetPresenter(this, ctrl, PresentationFlag::showPricing,
                       SheetPresenter::sheet([ctrl] { return new PricingView(ctrl); }));
}

QWidget *VPNMainView::makeTopBar()
{
    m_planCaption = new QLabel;
    m_planCaption->setObjectName(QStringLiteral("planCaption"));
    m_planCaption->setFont(planCaptionFont(m_planCaption->font()));
    m_planCaption->setContentsMargins(planCaptionLeadingPadding, 0, 0, 0);
    // The caption is data from the service, shown as it comes.
    m_planCaption->setTextFormat(Qt::PlainText);
    // A long caption is cut rather than forcing the window wider than the settings make it.
    m_planCaption->setMinimumWidth(planCaptionLeadingPadding + 1);

    m_accountMenu = new AccountMenu(m_ctrl);
    connect(m_accountMenu, &AccountMenu::logOutRequested, this, &VPNMainView::logOut);

    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("topBar"));
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, accountMenuTrailingPadding, 0);
    layout->addWidget(m_planCaption);
    layout->addStretch(1);
    layout->addWidget(m_accountMenu);
    return bar;
}

QWidget *VPNMainView::makeMainRow()
{
    auto *connectionPanel = new ConnectionPanel(m_ctrl);
    connectionPanel->setFixedWidth(connectionColumnWidth);

    m_map = new MapView(m_ctrl);

    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("mainRow"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    // The map starts where the column ends, so the row is never wider than its parts.
    layout->setSpacing(0);
    layout->addWidget(connectionPanel);
    layout->addWidget(m_map, 1);
    return row;
}

void VPNMainView::refresh()
{
    // The keychain is not watched: what it holds now shows with whatever redraws the screen. Each
    // item is read once a redraw, from the program's own view of its items. The credentials are
    // missing when there is no token, or a token but no e-mail address; an empty item is still an
    // item. An item that could not be read is not missing: the keyring may be locked, restarting
    // or slow, and logging out would delete what it holds.
    const Keychain &keychain = Preferences::defaultKeychain();
    const KeychainRead token = keychain.read(Preferences::Keys::token);
    const KeychainRead email = keychain.read(Preferences::Keys::email);
    m_needsLoginRow->setVisible(token.missing() || (token.value && email.missing()));
    reportUnreadableKeychain(token.unreadable() ? token : email);
    m_accountMenu->setEmail(email.value);

    const bool compactView = Preferences::compactView();
    m_planCaption->setText(m_ctrl->subscription());
    m_planCaption->setVisible(!compactView);
    m_map->setVisible(!compactView);
}

// Said once for as long as the keychain stays unreadable, not at every redraw.
void VPNMainView::reportUnreadableKeychain(const KeychainRead &read)
{
    if (!read.unreadable()) {
        m_keychainUnreadable = false;
        return;
    }
    if (m_keychainUnreadable)
        return;
    m_keychainUnreadable = true;
    const QString why = read.status == keychainSuccess ? QStringLiteral("an item does not hold text.")
                                                       : keychainStatusText(read.status);
    printLine(QStringLiteral("The keychain could not be read: ") + why + QStringLiteral(" The stored login is kept."));
}

void VPNMainView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A window coming back from the desktop's minimised state is no new appearance of the screen.
    if (event->spontaneous())
        return;
    adjustWindowSize();
    m_ctrl->initialize();
}

bool VPNMainView::eventFilter(QObject *watched, QEvent *event)
{
    // The forced log out follows the row's appearance, once the screen that shows it is in place.
    if (watched == m_needsLoginRow && event->type() == QEvent::Show)
        mainQueueAsync([screen = QPointer(this)] {
            if (screen)
                screen->forcedLogOut();
        });
    return QWidget::eventFilter(watched, event);
}

void VPNMainView::adjustWindowSize()
{
    mainQueueAsync([] {
        if (QWidget *window = mainWindow())
            setContentSizeKeepingBottomLeft(window, mainWindowContentSize(Preferences::compactView()));
    });
}

void VPNMainView::logOut()
{
    removeStoredCredentials();
    VPNHelper::shared().stopTunnel();
    // The state changes without waiting for the removal, whose outcome changes nothing here.
    VPNHelper::shared().removeVPNProfile([](const std::optional<Error> &) {});
    m_loggedOut = true;
    m_vm.setState(ContentViewModel::ProgramState::needLogin);
}

// The profile stays: only the account is gone, and the user may log in again to use it.
void VPNMainView::forcedLogOut()
{
    if (m_loggedOut)
        return;
    m_loggedOut = true;
    removeStoredCredentials();
    VPNHelper::shared().stopTunnel();
    m_vm.setState(ContentViewModel::ProgramState::needLogin);
}

} // namespace morvane

#include "screens/sheets/settingsview.h"

#include "connection/morvanecontroller.h"
#include "connection/vpnhelper.h"
#include "platform/output/diagnostics.h"
#include "platform/window/windows.h"
#include "screens/controls/filledtextbutton.h"
#include "screens/controls/switchtoggle.h"
#include "screens/controls/symbolbutton.h"
#include "screens/main/mainwindowsize.h"
#include "screens/sheets/settingbinding.h"
#include "screens/sheets/sheetheader.h"
#include "screens/standardstyle.h"
#include "screens/textstyle.h"
#include "service/preferences.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

namespace morvane {

namespace {

constexpr QSize frameMinimum(680, 400);
constexpr QSize frameMaximum(700, 650);
constexpr int bottomPadding = 20;
constexpr int headerPadding = 10;
constexpr int footnoteLeadingPadding = 10;
constexpr int removeButtonTopPadding = 10;
constexpr QMargins removeButtonPadding(15, 5, 15, 5);
constexpr qreal removeButtonCornerRadius = 5;

QLabel *makeFootnote(const QString &text, const QString &objectName)
{
    auto *footnote = new QLabel(text);
    footnote->setObjectName(objectName);
    footnote->setWordWrap(true);
    footnote->setFont(styledFont(footnote->font(), TextStyle::footnote));
    footnote->setContentsMargins(footnoteLeadingPadding, 0, 0, 0);
    return footnote;
}

QFrame *makeDivider()
{
    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    QPalette palette = divider->palette();
    palette.setColor(QPalette::WindowText, QColor(0, 0, 0, 40));
    divider->setPalette(palette);
    return divider;
}

SwitchToggle *makeToggle(const QString &text, const QString &objectName, const Setting<bool> &setting)
{
    auto *toggle = new SwitchToggle(text);
    toggle->setObjectName(objectName);
    bindCheckable(toggle, setting);
    return toggle;
}

} // namespace

const QList<VPNProtocol> SettingsView::radioButtonOptions = {
    VPNProtocol::Optimal,
    VPNProtocol::IKEv2,
    VPNProtocol::OpenVPNudp,
    VPNProtocol::OpenVPNtcp,
};

const QStringList SettingsView::protocolDescription = {
    QStringLiteral("We pick the fastest and most suitable protocol for your network"),
    QStringLiteral("Fast but easy to block for internet providers"),
    QStringLiteral("High performance and security"),
    QStringLiteral("High Reliability but low speed"),
};

SettingsView::SettingsView(MorvaneController *ctrl, QWidget *parent, VPNProtocol selectedProtocol)
    : QWidget(parent), m_selectedProtocol(Preferences::stored().vpnProtocol.key(), selectedProtocol)
{
    setObjectName(QStringLiteral("settingsView"));
    // The title bar of the sheet's window, where the desktop gives it one.
    setWindowTitle(tr("Settings"));

    auto *header = new SheetHeader(QMargins(headerPadding, headerPadding, headerPadding, headerPadding));
    connect(header->closeButton(), &SymbolButton::clicked, ctrl, &MorvaneController::toggleShowSettings);

    auto *title = new QLabel(tr("Settings"));
    title->setObjectName(QStringLiteral("title"));
    title->setFont(styledFont(title->font(), TextStyle::largeTitle));

    auto *frame = new QWidget;
    frame->setObjectName(QStringLiteral("settingsFrame"));
    frame->setMinimumSize(frameMinimum);
    frame->setMaximumSize(frameMaximum);
    auto *stack = new QVBoxLayout(frame);
    stack->setContentsMargins(StandardMetrics::padding, StandardMetrics::padding, StandardMetrics::padding,
                              StandardMetrics::padding);
    stack->setSpacing(StandardMetrics::spacing);
    stack->addStretch(1);
    stack->addWidget(header);
    stack->addWidget(title, 0, Qt::AlignHCenter);
    stack->addWidget(makeSettingsColumn());
    stack->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, bottomPadding);
    layout->addWidget(frame);
    setMinimumSize(frameMinimum.grownBy(layout->contentsMargins()));
    setMaximumSize(frameMaximum.grownBy(layout->contentsMargins()));

    Preferences::stored().compactView.subscribe(this, [this](const bool &compactView) {
        compactViewChanged(compactView);
    });
}

QWidget *SettingsView::makeSettingsColumn()
{
    const Preferences::StoredSettings &settings = Preferences::stored();

    auto *removeButton = new FilledTextButton(tr("Remove profile"), removeButtonPadding, removeButtonCornerRadius);
    removeButton->setObjectName(QStringLiteral("removeProfileButton"));
    connect(removeButton, &FilledTextButton::clicked, this, &SettingsView::removeProfile);

    auto *column = new QWidget;
    column->setObjectName(QStringLiteral("settingsColumn"));
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(StandardMetrics::spacing);
    layout->addWidget(makeToggle(tr("Exclude local network"), QStringLiteral("excludeLocalNetworkToggle"),
                                 settings.excludeLocalNetworks));
    layout->addWidget(makeFootnote(tr("Allow access to devices on local the network (such as printers, file servers "
                                      "or media servers)"),
                                   QStringLiteral("excludeLocalNetworkFootnote")));
    layout->addWidget(makeDivider());
    layout->addWidget(makeToggle(tr("Kill switch"), QStringLiteral("killSwitchToggle"), settings.killSwitch));
    layout->addWidget(makeFootnote(
        tr("'Kill switch' is a helpful feature that ensures your online activities are always secured through the "
           "VPN. Once enabled, it automatically reconnects your device to the VPN whenever your connection drops or "
           "is interrupted. This helps maintain a continuous secure connection, protecting your data from being "
           "exposed even momentarily."),
        QStringLiteral("killSwitchFootnote")));
    layout->addWidget(makeDivider());
    layout->addWidget(makeToggle(tr("Compact View"), QStringLiteral("compactViewToggle"), settings.compactView));
    layout->addWidget(makeFootnote(
        tr("When 'Compact View' is enabled, the main screen is simplified for a clutter-free experience. The map, "
           "subscription status, and other additional details are hidden, providing a straightforward interface "
           "focused on essential VPN controls. Disable this option to access a detailed view with all the features."),
        QStringLiteral("compactViewFootnote")));
    layout->addWidget(makeDivider());
    layout->addSpacing(removeButtonTopPadding);
    layout->addWidget(removeButton, 0, Qt::AlignLeft);
    layout->addWidget(makeFootnote(tr("Removes VPN profile from your device"), QStringLiteral("removeProfileFootnote")));
    return column;
}

void SettingsView::compactViewChanged(bool compactView)
{
    // The value at hand when the sheet opens is no change: the window already fits it.
    const bool changed = m_compactView && *m_compactView != compactView;
    m_compactView = compactView;
    if (!changed)
        return;
    if (QWidget *window = mainWindow())
        setContentSizeKeepingBottomLeft(window, mainWindowContentSize(compactView));
}

void SettingsView::removeProfile()
{
    VPNHelper::shared().removeVPNProfile([](std::optional<Error> error) {
        if (error)
            printLine(QStringLiteral("Error removing VPN profile: ") + error->localizedDescription());
        else
            printLine(QStringLiteral("VPN profile removed successfully!"));
    });
}

} // namespace morvane

#include "screens/sheets/redeemcodeview.h"

#include "connection/morvanecontroller.h"
#include "platform/observable/subscribe.h"
#include "screens/controls/centeredlineedit.h"
#include "screens/controls/defaultaction.h"
#include "screens/controls/symbolbutton.h"
#include "screens/controls/fieldframe.h"
#include "screens/controls/primarybutton.h"
#include "screens/sheets/sheetheader.h"
#include "screens/sheets/windowsize.h"
#include "screens/standardstyle.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace morvane {

namespace {

constexpr int headerPadding = 10;
constexpr int titleTopPadding = 50;
constexpr int buttonBottomPadding = 10;

} // namespace

RedeemCodeView::RedeemCodeView(MorvaneController *ctrl, QWidget *parent) : QWidget(parent), m_ctrl(ctrl)
{
    setObjectName(QStringLiteral("redeemCodeView"));
    // The title bar of the sheet's window, where the desktop gives it one.
    setWindowTitle(tr("Redeem Code"));
    setMinimumSize(WindowSize::min.toSize());
    setMaximumSize(WindowSize::max.toSize());

    auto *header = new SheetHeader(QMargins(headerPadding, headerPadding, headerPadding, headerPadding));
    connect(header->closeButton(), &SymbolButton::clicked, m_ctrl, &MorvaneController::toggleShowRedeem);

    auto *title = new QLabel(tr("Redeem a Subscription Code"));
    title->setObjectName(QStringLiteral("title"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    title->setContentsMargins(0, titleTopPadding, 0, 0);

    auto *redeemButton = new PrimaryButton(tr("Redeem Code"), QStringLiteral("arrow.right"));
    redeemButton->setObjectName(QStringLiteral("redeemButton"));
    connect(redeemButton, &PrimaryButton::clicked, this, &RedeemCodeView::redeem);
    makeDefaultAction(redeemButton);

    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(StandardMetrics::spacing);
    stack->addStretch(1);
    stack->addWidget(header);
    stack->addWidget(title, 0, Qt::AlignHCenter);
    stack->addWidget(new FieldFrame(makeCodeField(), 0));
    stack->addSpacing(StandardMetrics::padding);
    stack->addWidget(redeemButton);
    stack->addSpacing(buttonBottomPadding);
    stack->addStretch(1);
}

QLineEdit *RedeemCodeView::makeCodeField()
{
    auto *field = new CenteredLineEdit;
    field->setObjectName(QStringLiteral("codeField"));
    field->setPlaceholderText(tr("Code"));
    field->setFrame(false);
    // A plain field: the rounded border around it is all that marks it.
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    field->setPalette(palette);
    subscribe(m_ctrl, &MorvaneController::codeChanged, &MorvaneController::code, field, [field](const QString &code) {
        // Writing back the text just typed would move the cursor to the end.
        if (field->text() != code)
            field->setText(code);
    });
    connect(field, &QLineEdit::textEdited, m_ctrl, &MorvaneController::setCode);
    return field;
}

void RedeemCodeView::redeem()
{
    m_ctrl->redeemCode();
    m_ctrl->toggleShowRedeem();
}

} // namespace morvane

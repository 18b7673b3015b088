#include "screens/main/connectbutton.h"

#include "screens/controls/assetimageview.h"
#include "screens/controls/busyindicator.h"
#include "screens/standardstyle.h"

#include <QGridLayout>
#include <QPainter>
#include <QStyleOptionFocusRect>

namespace morvane {

namespace {

constexpr int imageExtent = 150;

} // namespace

ConnectButton::ConnectButton(QWidget *parent)
    : QAbstractButton(parent), m_image(new AssetImageView(QString())), m_busyIndicator(new BusyIndicator)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    m_image->setFixedSize(imageExtent, imageExtent);
    // The picture only shows the state: presses belong to the button.
    m_image->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_busyIndicator->setObjectName(QStringLiteral("busyIndicator"));
    m_busyIndicator->hide();

    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(StandardMetrics::padding, StandardMetrics::padding, StandardMetrics::padding,
                               StandardMetrics::padding);
    layout->addWidget(m_image, 0, 0, Qt::AlignCenter);
    layout->addWidget(m_busyIndicator, 0, 0, Qt::AlignCenter);
}

QString ConnectButton::image() const
{
    return m_image->name();
}

void ConnectButton::setImage(const QString &name)
{
    m_image->setName(name);
}

bool ConnectButton::isBusy() const
{
    return !m_busyIndicator->isHidden();
}

void ConnectButton::setBusy(bool busy)
{
    m_busyIndicator->setVisible(busy);
}

QSize ConnectButton::sizeHint() const
{
    return layout()->sizeHint();
}

void ConnectButton::paintEvent(QPaintEvent *)
{
    // Only a keyboard user needs to see where the focus is; the picture is the button.
    if (!hasFocus())
        return;
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.rect = m_image->geometry();
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
}

} // namespace morvane

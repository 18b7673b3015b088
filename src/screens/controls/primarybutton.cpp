#include "screens/controls/primarybutton.h"

#include "screens/assetcatalog.h"
#include "screens/standardstyle.h"

#include <QPainter>
#include <QPainterPath>

namespace morvane {

namespace {

constexpr int verticalPadding = 10;
constexpr qreal cornerRadius = 2;

} // namespace

PrimaryButton::PrimaryButton(const QString &text, const QString &trailingSymbol, QWidget *parent)
    : QAbstractButton(parent)
{
    setText(text);
    setIcon(AssetCatalog::symbol(trailingSymbol, StandardColors::white));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

int PrimaryButton::symbolExtent() const
{
    return fontMetrics().height();
}

QSize PrimaryButton::sizeHint() const
{
    const int width = StandardMetrics::padding + fontMetrics().horizontalAdvance(text()) +
                      2 * StandardMetrics::spacing + symbolExtent() + StandardMetrics::padding;
    return {width, verticalPadding + fontMetrics().height() + verticalPadding};
}

QSize PrimaryButton::minimumSizeHint() const
{
    return sizeHint();
}

void PrimaryButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath background;
    background.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.fillPath(background, StandardColors::blue);

    // Pressed, the label dims, as plain buttons do.
    painter.setOpacity(isDown() ? 0.6 : 1.0);
    const QRect content = rect().adjusted(StandardMetrics::padding, verticalPadding, -StandardMetrics::padding,
                                          -verticalPadding);
    const int extent = symbolExtent();
    const QRect symbol(content.right() + 1 - extent, content.center().y() + 1 - extent / 2, extent, extent);
    icon().paint(&painter, symbol);

    const QRect titleSpace(content.left(), content.top(), symbol.left() - StandardMetrics::spacing - content.left(),
                           content.height());
    painter.setPen(StandardColors::white);
    painter.drawText(titleSpace, Qt::AlignCenter, text());

    if (hasFocus()) {
        painter.setOpacity(1.0);
        painter.setPen(QPen(StandardColors::white, 1, Qt::DotLine));
        painter.drawRoundedRect(QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5), cornerRadius, cornerRadius);
    }
}

} // namespace morvane

#include "screens/controls/fieldframe.h"

#include "screens/standardstyle.h"

#include <QHBoxLayout>
#include <QPainter>

namespace morvane {

namespace {

constexpr int verticalPadding = 10;
constexpr qreal cornerRadius = 2;
constexpr qreal borderOpacity = 0.7;

} // namespace

FieldFrame::FieldFrame(QWidget *entry, int topPadding, QWidget *parent) : QWidget(parent), m_topPadding(topPadding)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(StandardMetrics::padding, topPadding + verticalPadding, StandardMetrics::padding,
                               verticalPadding);
    layout->addWidget(entry);
}

void FieldFrame::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor border = StandardColors::gray;
    border.setAlphaF(borderOpacity);
    painter.setPen(QPen(border, 1));
    // Half a pixel in, so the one-pixel line falls on whole pixels.
    const QRectF frame = QRectF(rect()).adjusted(0.5, m_topPadding + 0.5, -0.5, -0.5);
    painter.drawRoundedRect(frame, cornerRadius, cornerRadius);
}

} // namespace morvane

#include "screens/login/linkbutton.h"

#include <QPainter>

namespace morvane {

LinkButton::LinkButton(const QString &text, QColor textColor, QColor underlineColor, QWidget *parent)
    : QAbstractButton(parent), m_textColor(std::move(textColor)), m_underlineColor(std::move(underlineColor))
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize LinkButton::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    return {metrics.horizontalAdvance(text()) + 1, metrics.height() + 1};
}

void LinkButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Pressed, the label dims, as plain buttons do.
    painter.setOpacity(isDown() ? 0.6 : 1.0);
    const QFontMetrics metrics = fontMetrics();
    painter.setPen(m_textColor);
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text());

    const int textTop = (height() - metrics.height()) / 2;
    const int underlineY = textTop + metrics.ascent() + metrics.underlinePos();
    painter.setPen(QPen(m_underlineColor, metrics.lineWidth()));
    painter.drawLine(0, underlineY, metrics.horizontalAdvance(text()), underlineY);

    if (hasFocus()) {
        painter.setOpacity(1.0);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

} // namespace morvane

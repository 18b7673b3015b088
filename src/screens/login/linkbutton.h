#pragma once

#include <QAbstractButton>
#include <QColor>

namespace morvane {

// A button that is only its text, underlined; the line may have a colour of its own.
class LinkButton : public QAbstractButton {
    Q_OBJECT
public:
    LinkButton(const QString &text, QColor textColor, QColor underlineColor, QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_textColor;
    QColor m_underlineColor;
};

} // namespace morvane

#pragma once

#include <QAbstractButton>

namespace morvane {

// The wide main button of a form: its title centred in the space left of a trailing symbol,
// white on blue, with slightly rounded corners.
class PrimaryButton : public QAbstractButton {
    Q_OBJECT
public:
    PrimaryButton(const QString &text, const QString &trailingSymbol, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int symbolExtent() const;
};

} // namespace morvane

#pragma once

#include <QWidget>

namespace morvane {

// The thin rounded border around a form's entry, with the entry padded inside it. `topPadding`
// is free space above the border.
class FieldFrame : public QWidget {
    Q_OBJECT
public:
    FieldFrame(QWidget *entry, int topPadding, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_topPadding;
};

} // namespace morvane

#pragma once

#include <QObject>

namespace morvane {

// Keeps every window of the application without a working maximise button, for as long as it
// lives: windows that exist when it starts, and each window shown or maximised after that. A
// window shown again after its flags changed loses the button again, and a maximised state,
// whoever asked for it, is undone at once.
class ZoomButtonGuard : public QObject {
    Q_OBJECT
public:
    explicit ZoomButtonGuard(QObject *parent = nullptr);
    ~ZoomButtonGuard() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace morvane

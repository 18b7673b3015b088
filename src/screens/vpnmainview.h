#pragma once

#include <QWidget>

namespace morvane {

// The screen of a logged-in user.
class VPNMainView : public QWidget {
    Q_OBJECT
public:
    explicit VPNMainView(QWidget *parent = nullptr);
};

} // namespace morvane

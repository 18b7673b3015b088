#pragma once

#include <QMessageBox>

namespace morvane {

// The application's name, logo and version.
class AboutPanel : public QMessageBox {
    Q_OBJECT
public:
    explicit AboutPanel(QWidget *parent = nullptr);
};

} // namespace morvane

#pragma once

#include "platform/updater/appcastitem.h"

#include <QDialog>
#include <QString>

#include <optional>

namespace morvane {

// Tells the user which newer version exists and links its release notes. Its main button opens
// the verified file when there is one, and otherwise asks for the update to be downloaded and
// verified: a file that has not been verified is never handed to the user.
class UpdateFoundDialog : public QDialog {
    Q_OBJECT
public:
    UpdateFoundDialog(const AppcastItem &update, const QString &currentVersion,
                      const std::optional<QString> &downloadedFile, QWidget *parent = nullptr);

signals:
    void downloadRequested();
};

} // namespace morvane

#pragma once

#include "platform/updater/appcastitem.h"
#include "platform/updater/updatecheckresult.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QDialog;

namespace morvane {

// The updater's own windows: the progress of a check, its result and its failures. One window
// at a time; a new one replaces the last. None of them is application-modal and none runs an
// event loop of its own, so nothing waits on the user.
class UpdaterUserDriver : public QObject {
    Q_OBJECT
public:
    explicit UpdaterUserDriver(QString currentVersion, QObject *parent = nullptr);
    ~UpdaterUserDriver() override;

    // `cancel` runs when the user dismisses the progress window, and only then.
    void showChecking(std::function<void()> cancel);
    void showDownloading(const AppcastItem &update);
    void showResult(const UpdateCheckResult &result);
    void dismiss();

signals:
    // The user asked for a found update that has not been downloaded yet.
    void downloadRequested(const morvane::AppcastItem &update);

private:
    void present(QDialog *dialog);

    QString m_currentVersion;
    QPointer<QDialog> m_dialog;
};

} // namespace morvane

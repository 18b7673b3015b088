#include "platform/updater/updateruserdriver.h"

#include "platform/updater/updatefounddialog.h"
#include "platform/window/windows.h"

#include <QLabel>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>

namespace morvane {

namespace {

QString windowTitle()
{
    return QObject::tr("Software Update");
}

QMessageBox *messageBox(const QString &objectName, QMessageBox::Icon icon, const QString &text, const QString &details)
{
    auto *box = new QMessageBox(icon, windowTitle(), text);
    box->setObjectName(objectName);
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(details);
    // The details may quote the feed. QMessageBox (Qt 6.4) leaves their label's format at
    // Qt::AutoText whatever the box's, so it is set on the label itself.
    if (auto *informative = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);
    box->addButton(QMessageBox::Ok)->setObjectName(QStringLiteral("updaterOkButton"));
    return box;
}

} // namespace

UpdaterUserDriver::UpdaterUserDriver(QString currentVersion, QObject *parent)
    : QObject(parent), m_currentVersion(std::move(currentVersion))
{
}

UpdaterUserDriver::~UpdaterUserDriver()
{
    dismiss();
}

void UpdaterUserDriver::showChecking(std::function<void()> cancel)
{
    auto *progress = new QProgressDialog;
    progress->setObjectName(QStringLiteral("updaterCheckingDialog"));
    progress->setWindowTitle(windowTitle());
    // It later names the version the feed offers, as written.
    auto *label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    progress->setLabel(label);
    progress->setLabelText(tr("Checking for updates\u2026"));
    auto *cancelButton = new QPushButton(tr("Cancel"));
    cancelButton->setObjectName(QStringLiteral("updaterCancelButton"));
    progress->setCancelButton(cancelButton);
    progress->setRange(0, 0);
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    // Fixed at the size its text asks for: nothing for a maximise to grow.
    progress->setFixedSize(progress->sizeHint());
    connect(progress, &QProgressDialog::canceled, this, [progress, cancel = std::move(cancel)] {
        progress->deleteLater();
        cancel();
    });
    present(progress);
}

void UpdaterUserDriver::showDownloading(const AppcastItem &update)
{
    if (auto *progress = qobject_cast<QProgressDialog *>(m_dialog.data())) {
        // Free to grow for the longer text, then fixed again.
        progress->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        progress->setLabelText(tr("Downloading Morvane %1\u2026").arg(update.displayVersion()));
        progress->setFixedSize(progress->size());
    }
}

void UpdaterUserDriver::showResult(const UpdateCheckResult &result)
{
    switch (result.outcome) {
    case UpdateCheckResult::Outcome::upToDate:
        present(messageBox(QStringLiteral("updaterUpToDateDialog"), QMessageBox::Information, tr("You\u2019re up to date!"),
                           tr("Morvane %1 is currently the newest version available.").arg(m_currentVersion)));
        return;
    case UpdateCheckResult::Outcome::updateFound: {
        auto *dialog = new UpdateFoundDialog(*result.update, m_currentVersion, result.downloadedFile);
        connect(dialog, &UpdateFoundDialog::downloadRequested, this,
                [this, update = *result.update] { emit downloadRequested(update); });
        present(dialog);
        return;
    }
    case UpdateCheckResult::Outcome::failed:
        present(messageBox(QStringLiteral("updaterFailureDialog"), QMessageBox::Warning, tr("Update Error!"),
                           result.error->localizedDescription()));
        return;
    }
}

void UpdaterUserDriver::dismiss()
{
    if (QDialog *dialog = m_dialog) {
        m_dialog = nullptr;
        // Closing by program is not the user's cancellation.
        dialog->disconnect(this);
        dialog->hide();
        dialog->deleteLater();
    }
}

void UpdaterUserDriver::present(QDialog *dialog)
{
    dismiss();
    // A window of the main window's: centred on it, kept above it, without a taskbar entry of its own.
    if (QWidget *window = mainWindow())
        dialog->setParent(window, dialog->windowFlags());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(false);
    m_dialog = dialog;
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

} // namespace morvane

#include "platform/updater/updatefounddialog.h"

#include "platform/url/openurl.h"

#include <QUrl>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace morvane {

UpdateFoundDialog::UpdateFoundDialog(const AppcastItem &update, const QString &currentVersion,
                                     const std::optional<QString> &downloadedFile, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("updaterUpdateFoundDialog"));
    setWindowTitle(tr("Software Update"));
    setMinimumWidth(380);

    auto *title = new QLabel(tr("A new version of Morvane is available!"));
    title->setObjectName(QStringLiteral("updaterTitle"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);

    QString message = tr("Morvane %1 is now available\u2014you have %2.").arg(update.displayVersion(), currentVersion);
    if (downloadedFile)
        message += u' ' + tr("It has been downloaded and verified.");
    auto *details = new QLabel(message);
    details->setObjectName(QStringLiteral("updaterMessage"));
    // The version's name is the feed's, shown as written.
    details->setTextFormat(Qt::PlainText);
    details->setWordWrap(true);

    auto *releaseNotes = new QLabel;
    releaseNotes->setObjectName(QStringLiteral("updaterReleaseNotesLink"));
    releaseNotes->setTextFormat(Qt::RichText);
    releaseNotes->setText(QStringLiteral("<a href=\"%1\">%2</a>")
                              .arg(update.releaseNotesLink.toString(QUrl::FullyEncoded).toHtmlEscaped(),
                                   tr("Release Notes").toHtmlEscaped()));
    releaseNotes->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    releaseNotes->setOpenExternalLinks(true);
    releaseNotes->setVisible(!update.releaseNotesLink.isEmpty());

    auto *buttons = new QDialogButtonBox;
    QPushButton *open = buttons->addButton(downloadedFile ? tr("Open Update") : tr("Download Update"), QDialogButtonBox::AcceptRole);
    open->setObjectName(QStringLiteral("updaterDownloadButton"));
    open->setDefault(true);
    QPushButton *later = buttons->addButton(tr("Later"), QDialogButtonBox::RejectRole);
    later->setObjectName(QStringLiteral("updaterLaterButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, [this, downloadedFile] {
        accept();
        if (downloadedFile)
            openURL(QUrl::fromLocalFile(*downloadedFile));
        else
            emit downloadRequested();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(details);
    layout->addWidget(releaseNotes);
    layout->addWidget(buttons);

    // Fixed at the size it opens with: nothing for a maximise to grow.
    adjustSize();
    setFixedSize(size());
}

} // namespace morvane

#include "app/aboutpanel.h"

#include "screens/assetcatalog.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QPainter>
#include <QSvgRenderer>

namespace morvane {

namespace {

constexpr int logoExtent = 64;

QPixmap logo(qreal devicePixelRatio)
{
    QPixmap pixmap(QSize(logoExtent, logoExtent) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    AssetCatalog::image(QStringLiteral("logo"))->render(&painter, QRectF(0, 0, logoExtent, logoExtent));
    return pixmap;
}

} // namespace

AboutPanel::AboutPanel(QWidget *parent) : QMessageBox(parent)
{
    setObjectName(QStringLiteral("aboutPanel"));
    setWindowTitle(tr("About %1").arg(QCoreApplication::applicationName()));
    setIconPixmap(logo(devicePixelRatio()));
    setText(QStringLiteral("<b>%1</b>").arg(QCoreApplication::applicationName()));
    setInformativeText(tr("Version %1").arg(QCoreApplication::applicationVersion()));
    setStandardButtons(QMessageBox::Ok);
    button(QMessageBox::Ok)->setObjectName(QStringLiteral("aboutOkButton"));
    setAttribute(Qt::WA_DeleteOnClose);
}

} // namespace morvane

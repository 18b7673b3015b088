#include "screens/controls/assetimageview.h"

#include "screens/assetcatalog.h"

#include <QPainter>
#include <QSvgRenderer>

namespace morvane {

AssetImageView::AssetImageView(const QString &name, QWidget *parent) : QWidget(parent), m_name(name) {}

void AssetImageView::setName(const QString &name)
{
    if (name == m_name)
        return;
    m_name = name;
    update();
}

void AssetImageView::paintEvent(QPaintEvent *)
{
    QSvgRenderer *renderer = AssetCatalog::image(m_name);
    const QSizeF fitted = QSizeF(renderer->defaultSize()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    QRectF target(QPointF(0, 0), fitted);
    target.moveCenter(QRectF(rect()).center());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer->render(&painter, target);
}

} // namespace morvane

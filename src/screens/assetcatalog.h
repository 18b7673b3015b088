#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

class QSvgRenderer;

namespace morvane {

// The application's own artwork, by asset name (resources/resources.qrc): pictures, the symbols
// the screens draw, and the named colours.
class AssetCatalog {
public:
    AssetCatalog() = delete;

    // The picture's renderer; invalid when there is no such picture.
    static QSvgRenderer *image(const QString &name);
    // The symbol drawn in `color`, crisp at any size the icon is asked for.
    static QIcon symbol(const QString &name, const QColor &color);
    // The named colour; invalid when there is no such colour.
    static QColor color(const QString &name);
};

} // namespace morvane

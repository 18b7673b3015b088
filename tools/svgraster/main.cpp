// Draws SVG pictures into PNG files of one size, at build time: the flags, so that the application
// shows them without parsing SVG on screen (some take milliseconds each to draw from their SVG),
// and the logo at each size of the desktop's icon theme.
//
//   morvane-svgraster <width> <height> <list>
//
// Each line of <list> is a PNG path to write, a tab, and the SVG to draw into it. A picture of
// another aspect ratio is fitted and centred, the rest left transparent.
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTextStream>

#include <cstdio>

namespace {

bool rasterise(const QString &svgPath, const QString &pngPath, const QSize &size)
{
    QSvgRenderer renderer(svgPath);
    if (!renderer.isValid()) {
        std::fprintf(stderr, "svgraster: cannot read %s\n", qPrintable(svgPath));
        return false;
    }
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QRectF target(QPointF(0, 0), QSizeF(renderer.defaultSize()).scaled(QSizeF(size), Qt::KeepAspectRatio));
    target.moveCenter(QRectF(image.rect()).center());
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, target);
    painter.end();
    if (!image.save(pngPath, "PNG")) {
        std::fprintf(stderr, "svgraster: cannot write %s\n", qPrintable(pngPath));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    // A build machine may have no display; the pictures need none.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // A few coats of arms use shading that Qt's SVG reader skips; the flags stay recognisable,
    // and a warning for each would only bury the build's own messages. This tool reports its own
    // failures.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (type == QtCriticalMsg || type == QtFatalMsg)
            std::fprintf(stderr, "svgraster: %s\n", qPrintable(message));
    });
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    bool widthOk = false;
    bool heightOk = false;
    const QSize size = arguments.size() == 4 ? QSize(arguments[1].toInt(&widthOk), arguments[2].toInt(&heightOk))
                                             : QSize();
    if (!widthOk || !heightOk || size.isEmpty()) {
        std::fprintf(stderr, "usage: morvane-svgraster <width> <height> <list>\n");
        return 2;
    }
    QFile list(arguments[3]);
    if (!list.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "svgraster: cannot read %s\n", qPrintable(arguments[3]));
        return 1;
    }
    QTextStream lines(&list);
    bool allWritten = true;
    while (!lines.atEnd()) {
        const QStringList fields = lines.readLine().split(QLatin1Char('\t'));
        if (fields.size() == 2)
            allWritten = rasterise(fields[1], fields[0], size) && allWritten;
    }
    return allWritten ? 0 : 1;
}

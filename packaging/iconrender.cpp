// quizmint_iconrender SVG PNG SIZE: draws the application icon at one size of the icon
// theme, at build time, exactly as the client draws its artwork.

#include "view/pictureart.h"

#include <QGuiApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    // No display at build time: drawn off screen, by the same raster engine as on screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    bool sizeOk = false;
    const int size = args.size() == 4 ? args[3].toInt(&sizeOk) : 0;
    if (!sizeOk || size < 1 || size > 4096) {
        std::fprintf(stderr, "usage: quizmint_iconrender SVG PNG SIZE\n");
        return 2;
    }
    const QImage image = view::rasteriseArt(args[1], QSize(size, size), 1);
    if (image.isNull()) {
        std::fprintf(stderr, "quizmint_iconrender: cannot read %s\n", qPrintable(args[1]));
        return 1;
    }
    if (!image.save(args[2], "PNG")) {
        std::fprintf(stderr, "quizmint_iconrender: cannot write %s\n", qPrintable(args[2]));
        return 1;
    }
    return 0;
}

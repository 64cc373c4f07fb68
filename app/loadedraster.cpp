// The client program's drawing of artwork from its SVG: QtSvg loaded, in the module
// quizmint-svg.so, when a picture is first wanted at a size or density the build did not draw
// (see rasteriseArt in view/pictureart.h).

#include "app/modulepath.h"
#include "view/pictureart.h"

#include <QCoreApplication>
#include <QFile>
#include <QtGlobal>

#include <filesystem>

namespace view {

namespace {

constexpr char kModuleName[] = "quizmint-svg.so";
constexpr char kEntryPoint[] = "quizmint_rasterise_art";
using Rasterise = void (*)(const QString* art, int width, int height, qreal ratio, QImage* image);

// The module's drawing, looked for once. Without the module (missing, or one others may change)
// no art can be read: the picture stays empty, as for art that cannot be read.
Rasterise loadedRasterise()
{
    static const Rasterise rasterise = [] () -> Rasterise {
        const std::filesystem::path module = app::modulePath(
            std::filesystem::path(
                QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString()),
            kModuleName);
        return reinterpret_cast<Rasterise>(
            app::loadModuleEntry(module, kEntryPoint, "pictures not drawn"));
    }();
    return rasterise;
}

} // namespace

QImage rasteriseArt(const QString& art, QSize size, qreal ratio)
{
    if (size.isEmpty())
        return {};
    const Rasterise rasterise = loadedRasterise();
    if (!rasterise)
        return {};
    QImage image;
    rasterise(&art, size.width(), size.height(), ratio, &image);
    return image;
}

} // namespace view

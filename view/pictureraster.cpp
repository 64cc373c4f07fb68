// The artwork drawn from its SVG, in process (see rasteriseArt in pictureart.h): for the
// build's drawing tools and what builds the windows from the library.

#include "pictureart.h"

#include <QPainter>
#include <QSvgRenderer>

namespace view {

QImage rasteriseArt(const QString& art, QSize size, qreal ratio)
{
    QSvgRenderer renderer(art);
    if (!renderer.isValid() || size.isEmpty())
        return {};
    // Drawn at the device's pixel density, so that the picture stays sharp on scaled screens.
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.setAspectRatioMode(Qt::IgnoreAspectRatio);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return image;
}

} // namespace view

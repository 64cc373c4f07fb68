#include "pictureart.h"

#include <QGuiApplication>
#include <QPixmapCache>
#include <QResource>
#include <QScreen>

namespace view {

QPixmap artPixmap(const QString& art, QSize size, qreal ratio)
{
    if (art.isEmpty() || size.isEmpty())
        return {};
    const QString key = QStringLiteral("quizmint-art %1 %2x%3@%4")
                            .arg(art)
                            .arg(size.width())
                            .arg(size.height())
                            .arg(ratio);
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    QImage image = ratio == 1 ? prerenderedArt(art, size) : QImage();
    if (image.isNull())
        image = rasteriseArt(art, size, ratio);
    if (image.isNull())
        return {};
    pixmap = QPixmap::fromImage(std::move(image));
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

QIcon artIcon(const QString& art)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || screen->devicePixelRatio() != 1)
        return QIcon(art);
    QIcon icon;
    for (const int side : artIconSizes) {
        const QImage image = prerenderedArt(art, QSize(side, side));
        if (image.isNull())
            return QIcon(art);
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

QString prerenderedPath(const QString& art, QSize size)
{
    // Only the shipped artwork, one level under :/art/: a picture named by any other path is
    // always drawn from its file.
    static constexpr QLatin1String shipped(":/art/");
    if (!art.startsWith(shipped) || art.size() == shipped.size() ||
        art.indexOf(u'/', shipped.size()) >= 0 || size.isEmpty())
        return {};
    return QStringLiteral(":/prerendered/%1/%2x%3")
        .arg(art.mid(shipped.size()))
        .arg(size.width())
        .arg(size.height());
}

QImage prerenderedArt(const QString& art, QSize size)
{
    const QString path = prerenderedPath(art, size);
    if (path.isEmpty())
        return {};
    const QResource resource(path);
    if (!resource.isValid())
        return {};
    const QResource order(QStringLiteral(":/") + QLatin1String(kPrerenderedByteOrderName));
    const quint32 word = kPrerenderedByteOrderWord;
    if (order.uncompressedData() != QByteArray(reinterpret_cast<const char*>(&word), sizeof word))
        return {};
    // A file of another length than the size needs is not taken.
    const qsizetype need = qsizetype(size.width()) * size.height() * 4;
    const int stride = size.width() * 4;
    if (resource.compressionAlgorithm() == QResource::NoCompression && resource.size() == need &&
        reinterpret_cast<quintptr>(resource.data()) % alignof(quint32) == 0) {
        // Read in place: the pixels stay in the program's own pages, which every picture and
        // pixmap made from them shares.
        return QImage(resource.data(), size.width(), size.height(), stride,
                      QImage::Format_ARGB32_Premultiplied);
    }
    const QByteArray bytes = resource.uncompressedData();
    if (bytes.size() != need)
        return {};
    // A copy: the bytes are a decompressed buffer that goes with `bytes`.
    return QImage(reinterpret_cast<const uchar*>(bytes.constData()), size.width(), size.height(),
                  stride, QImage::Format_ARGB32_Premultiplied)
        .copy();
}

} // namespace view

// quizmint-svg.so: the artwork drawn from its SVG as a module the client program loads when a
// picture is first wanted at a size or density the build did not draw (app/loadedraster.cpp).
// One entry point, the rest hidden.

#include "pictureart.h"

#include <QtGlobal>

extern "C" Q_DECL_EXPORT void quizmint_rasterise_art(const QString* art, int width, int height,
                                                    qreal ratio, QImage* image)
{
    *image = view::rasteriseArt(*art, QSize(width, height), ratio);
}

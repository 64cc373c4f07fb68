#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>

namespace view {

// The designed pictures' artwork as pixels. The build draws every artwork at each size a
// window design gives it (quizmint_prerender), so that a window opens without parsing or
// drawing any SVG; other sizes and pixel densities are drawn when first asked for and kept.

// The pixels of `art` (an SVG resource) at `size` device-independent pixels and `ratio` device
// pixels to each: the build's drawing where there is one, else drawn now, once per art, size
// and ratio for the whole program (Qt's pixmap cache). Null when the art cannot be read or the
// size is empty.
QPixmap artPixmap(const QString& art, QSize size, qreal ratio);

// The program's icon from `art`: at the sizes the window system asks for (artIconSizes), the
// build's drawings when there are all of them and the screen has one device pixel to a pixel;
// otherwise drawn from the art when asked.
QIcon artIcon(const QString& art);
inline constexpr int artIconSizes[] = {16, 32, 64, 128};

// `art` drawn now at `size` device-independent pixels, `ratio` device pixels to each,
// stretched to fill it; a null image when the art cannot be read.
//
// Two builds of this exist, and each program links one: in process (pictureraster.cpp, over
// QtSvg) for the build's drawing tools, the tests and the benchmarks; the client program's own
// (app/loadedraster.cpp) loads QtSvg, in the module quizmint-svg.so, when a picture is first
// wanted at a size or density the build did not draw, so that the program starts without it.
QImage rasteriseArt(const QString& art, QSize size, qreal ratio);

// Where the build keeps `art` (":/art/NAME.svg") drawn at `size` at one device pixel per pixel,
// as premultiplied ARGB, a 32-bit word of the building machine per pixel, row after row; empty
// for art from anywhere else.
QString prerenderedPath(const QString& art, QSize size);

// Beside the drawings (":/NAME"): the word below as the building machine stores it.
inline constexpr char kPrerenderedByteOrderName[] = "prerendered-byte-order";
inline constexpr quint32 kPrerenderedByteOrderWord = 0x01020304;

// The build's drawing of `art` at `size`, one device pixel per pixel: the program's own copy of
// the pixels, not copied again. A null image when the build drew none at that size, or drew
// them on a machine that orders a word's bytes otherwise.
QImage prerenderedArt(const QString& art, QSize size);

} // namespace view

// The client program's drawing of artwork from its SVG, QtSvg loaded from the module
// quizmint-svg.so when a picture is first wanted at a size or density the build did not draw:
// the real module, beside this test as beside the program, against the build's own drawings.

#include "testapplication.h"
#include "view/pictureart.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

bool loaded(const char* library)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
}

TEST(LoadedRaster, TheModuleComesInAtTheFirstDrawingAndDrawsAsTheBuildDid)
{
    testing_support::testApplication();
    EXPECT_FALSE(loaded("/quizmint-svg.so"));
    EXPECT_FALSE(loaded("/libQt6Svg.so"));
    // The build's drawings need no module.
    const QString edge = QStringLiteral(":/art/edge_h.svg");
    const QImage stored = view::prerenderedArt(edge, QSize(754, 6));
    ASSERT_FALSE(stored.isNull());
    EXPECT_FALSE(view::artPixmap(edge, QSize(754, 6), 1).isNull());
    EXPECT_FALSE(loaded("/quizmint-svg.so"));

    EXPECT_EQ(view::rasteriseArt(edge, QSize(754, 6), 1), stored);
    EXPECT_TRUE(loaded("/quizmint-svg.so"));
    for (const char* art : {":/art/logo.svg", ":/art/corner_tl.svg", ":/art/welcome.svg"}) {
        const QString name = QString::fromUtf8(art);
        for (const QSize size : {QSize(80, 80), QSize(16, 16), QSize(600, 64)}) {
            const QImage drawn = view::rasteriseArt(name, size, 1);
            if (const QImage built = view::prerenderedArt(name, size); !built.isNull()) {
                EXPECT_EQ(drawn, built) << art;
            }
        }
    }
    // At another density: the device's pixels, for the same size.
    const QImage dense = view::rasteriseArt(edge, QSize(754, 6), 2);
    EXPECT_EQ(dense.size(), QSize(1508, 12));
    EXPECT_EQ(dense.devicePixelRatio(), 2);
    // Art that cannot be read, or no size, draws nothing.
    EXPECT_TRUE(view::rasteriseArt(QStringLiteral(":/art/none.svg"), QSize(8, 8), 1).isNull());
    EXPECT_TRUE(view::rasteriseArt(edge, QSize(0, 6), 1).isNull());
}

} // namespace

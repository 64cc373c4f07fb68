// Designed pictures and their artwork, on real widgets (offscreen): the build's drawings are the
// pixels the art draws to, and a picture shows its art at its size once it can be seen.

#include "view/picture.h"
#include "view/pictureart.h"

#include <QDirIterator>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QRegularExpression>
#include <QResource>
#include <QWidget>

#include <gtest/gtest.h>

#include "testapplication.h"

namespace {

class PictureTest : public ::testing::Test {
protected:
    void SetUp() override { testing_support::testApplication(); }
};

QImage pixels(const QPixmap& pixmap)
{
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Every drawing the build made is what the art draws to at that size, read back whole.
TEST_F(PictureTest, BuildDrawingsAreTheArtsOwnPixels)
{
    const QRegularExpression name(QStringLiteral("^(.+\\.svg)/(\\d+)x(\\d+)$"));
    int drawings = 0;
    int packed = 0;
    QDirIterator it(QStringLiteral(":/prerendered"), QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (it.fileInfo().isDir())
            continue;
        const auto match = name.match(path.mid(QStringLiteral(":/prerendered/").size()));
        ASSERT_TRUE(match.hasMatch()) << path.toStdString();
        const QString art = QStringLiteral(":/art/") + match.captured(1);
        const QSize size(match.captured(2).toInt(), match.captured(3).toInt());
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(view::prerenderedPath(art, size), path);
        const QImage stored = view::prerenderedArt(art, size);
        ASSERT_FALSE(stored.isNull());
        EXPECT_EQ(stored.size(), size);
        EXPECT_EQ(stored, view::rasteriseArt(art, size, 1));
        if (QResource(path).compressionAlgorithm() == QResource::NoCompression) {
            // Read where the program keeps it, and a picture's pixmap made from it shares
            // those pixels: no copy of the artwork on the heap.
            EXPECT_EQ(stored.constBits(), QResource(path).data());
            EXPECT_EQ(view::artPixmap(art, size, 1).toImage().constBits(),
                      QResource(path).data());
        } else {
            ++packed;
        }
        ++drawings;
    }
    // The designs' pictures and the icon sizes: far more than a handful.
    EXPECT_GE(drawings, 16);
    EXPECT_GE(packed, 2);
}

// What the first window and the icon show is stored as drawn, read in place as the program
// starts; the other windows' drawings are packed, kept out of the pages the start touches.
TEST_F(PictureTest, OnlyTheFirstWindowsAndTheIconsDrawingsAreStoredAsDrawn)
{
    const struct {
        const char* path;
        bool asDrawn;
    } cases[] = {
        {":/prerendered/edge_h.svg/754x6", true},      {":/prerendered/welcome.svg/600x64", true},
        {":/prerendered/answer_lit.svg/103x21", true}, {":/prerendered/app_icon.svg/16x16", true},
        {":/prerendered/app_icon.svg/128x128", true},  {":/prerendered/cashier_side.svg/96x240", false},
        {":/prerendered/deposit_bank.svg/48x48", false},
        {":/prerendered/newaccount_side.svg/104x230", false},
    };
    for (const auto& c : cases) {
        const QResource resource(QString::fromUtf8(c.path));
        ASSERT_TRUE(resource.isValid()) << c.path;
        EXPECT_EQ(resource.compressionAlgorithm() == QResource::NoCompression, c.asDrawn)
            << c.path;
    }
}

TEST_F(PictureTest, OnlyShippedArtHasBuildDrawings)
{
    // A designed size the build drew, then the same art elsewhere or at another size.
    EXPECT_FALSE(view::prerenderedArt(QStringLiteral(":/art/edge_h.svg"), QSize(754, 6)).isNull());
    EXPECT_TRUE(view::prerenderedArt(QStringLiteral(":/art/edge_h.svg"), QSize(753, 6)).isNull());
    for (const char* art : {"", ":/art/", ":/art/sub/edge_h.svg", "/tmp/edge_h.svg",
                            ":/prerendered/edge_h.svg", "edge_h.svg"})
        EXPECT_EQ(view::prerenderedPath(QString::fromUtf8(art), QSize(754, 6)), QString()) << art;
    EXPECT_EQ(view::prerenderedPath(QStringLiteral(":/art/edge_h.svg"), QSize(0, 6)), QString());
}

// Whatever the source, the pixels are the art's at that size and density, drawn once.
TEST_F(PictureTest, ArtPixmapsAreTheArtAtEachSizeAndDensityOnce)
{
    struct Case {
        const char* art;
        QSize size;
        qreal ratio;
    };
    const Case cases[] = {
        {":/art/edge_h.svg", {754, 6}, 1},   // drawn by the build
        {":/art/edge_h.svg", {300, 9}, 1},   // not a designed size
        {":/art/logo.svg", {80, 80}, 2},     // a scaled screen
        {":/art/logo.svg", {33, 17}, 1.5},
    };
    for (const Case& c : cases) {
        const QString art = QString::fromUtf8(c.art);
        SCOPED_TRACE(std::string(c.art) + " " + std::to_string(c.size.width()) + "x" +
                     std::to_string(c.size.height()) + "@" + std::to_string(c.ratio));
        const QPixmap first = view::artPixmap(art, c.size, c.ratio);
        ASSERT_FALSE(first.isNull());
        EXPECT_EQ(first.size(), c.size * c.ratio);
        EXPECT_EQ(first.devicePixelRatio(), c.ratio);
        EXPECT_EQ(pixels(first), view::rasteriseArt(art, c.size, c.ratio));
        EXPECT_EQ(view::artPixmap(art, c.size, c.ratio).cacheKey(), first.cacheKey());
    }
    EXPECT_TRUE(view::artPixmap(QStringLiteral(":/art/missing.svg"), {10, 10}, 1).isNull());
    EXPECT_TRUE(view::artPixmap(QStringLiteral(":/art/logo.svg"), {0, 10}, 1).isNull());
    EXPECT_TRUE(view::artPixmap(QString(), {10, 10}, 1).isNull());
}

// The window system takes the icon at these sizes: the same pixels as the art's own icon.
TEST_F(PictureTest, IconFromBuildDrawingsMatchesTheArtsIcon)
{
    const QString art = QStringLiteral(":/art/app_icon.svg");
    const QIcon icon = view::artIcon(art);
    const QIcon drawn(art);
    for (const int side : view::artIconSizes) {
        SCOPED_TRACE(side);
        const QSize size(side, side);
        EXPECT_TRUE(icon.availableSizes().contains(size));
        EXPECT_EQ(pixels(icon.pixmap(size, 1.0)), pixels(drawn.pixmap(size, 1.0)));
    }
    // Art the build never drew still gives an icon.
    EXPECT_FALSE(view::artIcon(QStringLiteral(":/art/logo.svg")).pixmap(QSize(32, 32)).isNull());
}

TEST_F(PictureTest, ShowsItsArtAtItsSizeOnceSeen)
{
    QWidget window;
    window.resize(400, 300);
    auto* picture = new view::Picture(&window);
    picture->setGeometry(10, 10, 754, 6);
    picture->setArt(QStringLiteral(":/art/edge_h.svg"));
    // Resized again before it is seen, as layouts do.
    picture->resize(105, 24);
    picture->setArt(QStringLiteral(":/art/answer_unlit.svg"));
    EXPECT_TRUE(picture->pixmap().isNull());
    EXPECT_TRUE(picture->artLoaded());

    window.show();
    const qreal ratio = picture->devicePixelRatioF();
    const auto showing = [&](const char* art, QSize size) {
        EXPECT_EQ(pixels(picture->pixmap()),
                  view::rasteriseArt(QString::fromUtf8(art), size, ratio))
            << art;
    };
    showing(":/art/answer_unlit.svg", {105, 24});

    picture->setArt(QStringLiteral(":/art/answer_lit.svg"));
    showing(":/art/answer_lit.svg", {105, 24});
    picture->resize(103, 21);
    showing(":/art/answer_lit.svg", {103, 21});

    // A hidden picture keeps what it showed; shown again at a new size, it shows that size.
    picture->hide();
    picture->resize(62, 62);
    picture->setArt(QStringLiteral(":/art/add_money.svg"));
    showing(":/art/answer_lit.svg", {103, 21});
    picture->show();
    showing(":/art/add_money.svg", {62, 62});

    // Art that cannot be read shows nothing, and says so.
    picture->setArt(QStringLiteral(":/art/missing.svg"));
    EXPECT_TRUE(picture->pixmap().isNull());
    EXPECT_FALSE(picture->artLoaded());
    picture->setArt(QString());
    EXPECT_TRUE(picture->pixmap().isNull());
    EXPECT_FALSE(picture->artLoaded());
}

} // namespace

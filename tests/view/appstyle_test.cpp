// The program's style against the platform style it wraps: the same icons, read only when they
// are needed, so that a menu bar loads no image plugin.

#include "testapplication.h"
#include "view/appstyle.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QMenuBar>
#include <QStyleFactory>

#include <gtest/gtest.h>

#include <memory>

namespace {

QString baseStyleName()
{
    testing_support::testApplication();
    return QApplication::style()->name();
}

// Whether any of Qt's image format plugins is mapped into this process.
bool imagePluginLoaded()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    return maps.readAll().contains("/imageformats/");
}

TEST(AppStyle, ExtensionIconsDrawAsThePlatformStylesWhenAskedFor)
{
    view::AppStyle style(baseStyleName());
    std::unique_ptr<QStyle> base(QStyleFactory::create(baseStyleName()));
    for (const auto which :
         {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton}) {
        const QIcon mine = style.standardIcon(which);
        const QIcon theirs = base->standardIcon(which);
        EXPECT_FALSE(mine.isNull()) << which;
        EXPECT_EQ(mine.availableSizes(), theirs.availableSizes()) << which;
        for (const int side : {8, 16, 32})
            EXPECT_EQ(mine.pixmap(side).toImage(), theirs.pixmap(side).toImage()) << which;
        // A copy made before it was ever drawn (the engine's own copy) draws the same.
        QIcon copy = style.standardIcon(which);
        copy.detach();
        EXPECT_EQ(copy.pixmap(16).toImage(), theirs.pixmap(16).toImage()) << which;
    }
    // Icons of other kinds are the platform style's own.
    EXPECT_EQ(style.standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32).toImage(),
              base->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32).toImage());
}

TEST(AppStyle, AMenuBarLoadsNoImagePlugin)
{
    const QString name = baseStyleName();
    if (imagePluginLoaded())
        GTEST_SKIP() << "an image plugin was loaded before this test";
    // The menu bar's extension button takes its icon from the application's style as it is made.
    QApplication::setStyle(new view::AppStyle(name));
    QMenuBar bar;
    bar.addMenu(QStringLiteral("&File"));
    EXPECT_FALSE(imagePluginLoaded());
}

} // namespace

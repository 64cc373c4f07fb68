// The program's style against the platform style it wraps: the same icons, read only when they
// are needed, so that a menu bar loads no image plugin; the same group box frames, drawn
// without one.

#include "testapplication.h"
#include "view/appstyle.h"

#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QMenuBar>
#include <QRadioButton>
#include <QVBoxLayout>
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

// A group box as the login panel has them: titled, untitled, checkable, flat, with a child.
std::unique_ptr<QGroupBox> groupBox(int shape, QStyle& style)
{
    auto box = std::make_unique<QGroupBox>();
    if (shape != 1)
        box->setTitle(QStringLiteral("Login"));
    box->setCheckable(shape == 2);
    box->setFlat(shape == 3);
    auto* layout = new QVBoxLayout(box.get());
    layout->addWidget(new QRadioButton(QStringLiteral("Yes"), box.get()));
    box->setStyle(&style);
    for (QWidget* child : box->findChildren<QWidget*>())
        child->setStyle(&style);
    box->resize(180, 90);
    return box;
}

TEST(AppStyle, GroupBoxesDrawAsThePlatformStylesOwn)
{
    view::AppStyle style(baseStyleName());
    std::unique_ptr<QStyle> base(QStyleFactory::create(baseStyleName()));
    for (int shape = 0; shape < 4; ++shape) {
        const auto mine = groupBox(shape, style);
        const auto theirs = groupBox(shape, *base);
        for (const bool enabled : {true, false}) {
            mine->setEnabled(enabled);
            theirs->setEnabled(enabled);
            EXPECT_EQ(mine->grab().toImage(), theirs->grab().toImage())
                << "shape " << shape << (enabled ? "" : ", disabled");
        }
    }
}

TEST(AppStyle, AGroupBoxDrawsWithNoImagePlugin)
{
    const QString name = baseStyleName();
    if (imagePluginLoaded())
        GTEST_SKIP() << "an image plugin was loaded before this test";
    view::AppStyle style(name);
    for (int shape = 0; shape < 4; ++shape)
        groupBox(shape, style)->grab();
    EXPECT_FALSE(imagePluginLoaded());
}

} // namespace


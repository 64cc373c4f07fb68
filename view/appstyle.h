#pragma once

#include <QPixmap>
#include <QProxyStyle>

namespace view {

// The program's style: the platform's own, which draws every widget, except that the extension
// buttons' icons (the menu bar's ">>" when its menus do not fit) are read when first drawn or
// measured, not when the menu bar is made. Read then, Qt asks every image format plugin (JPEG,
// GIF, SVG...) whether it reads the PNG, loading each of them and their libraries before the
// main window can show; the fixed-size main window's menus always fit.
//
// Likewise Fusion reads its group box frame (a PNG) the first time it draws one, which the
// login panel's first paint did: here the same frame is drawn from the same picture, read as
// the PNG it is, and no plugin is asked.
class AppStyle final : public QProxyStyle {
    Q_OBJECT

public:
    // Over a new instance of the style QStyleFactory knows as `key`.
    explicit AppStyle(const QString& key);

    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;

private:
    // Fusion's group box frame, drawn as Fusion draws it; false when this is not the Fusion
    // of the Qt this frame follows (the platform style then draws its own).
    bool drawFusionGroupBoxFrame(const QStyleOption& option, QPainter& painter,
                                 const QWidget* widget) const;
    mutable QPixmap m_groupBoxFrame;
};

} // namespace view

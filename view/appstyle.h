#pragma once

#include <QProxyStyle>

namespace view {

// The program's style: the platform's own, which draws every widget, except that the extension
// buttons' icons (the menu bar's ">>" when its menus do not fit) are read when first drawn or
// measured, not when the menu bar is made. Read then, Qt asks every image format plugin (JPEG,
// GIF, SVG...) whether it reads the PNG, loading each of them and their libraries before the
// main window can show; the fixed-size main window's menus always fit.
class AppStyle final : public QProxyStyle {
    Q_OBJECT

public:
    // Over a new instance of the style QStyleFactory knows as `key`.
    explicit AppStyle(const QString& key);

    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};

} // namespace view

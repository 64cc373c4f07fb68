#pragma once

#include <QLabel>
#include <QSize>
#include <QString>

namespace view {

// A designed picture: an SVG artwork resource drawn crisply at the widget's own size (the
// designed size; the art is stretched to it), reporting the mouse as the game needs it.
// Mouse tracking is on, so moves arrive without a button held.
//
// The pixels are fetched only when the picture is about to be seen, at the size it is seen at:
// a window being built and laid out sets and resizes its pictures several times before it
// shows, and a hidden panel's pictures may never be seen. Where they come from, see
// pictureart.h: drawn by the build at designed sizes, otherwise drawn once per size and pixel
// density for the whole program.
//
// In a .ui file, promote a QLabel to view::Picture (header "view/picture.h") and name the
// artwork with the dynamic property  <property name="art" stdset="0"><string>:/art/logo.svg
// </string></property>. Pure artwork carries the dynamic property "decoration" (true): such
// a picture takes neither the focus nor the mouse, which go to what lies beneath it.
class Picture final : public QLabel {
    Q_OBJECT
    Q_PROPERTY(QString art READ art WRITE setArt)

public:
    explicit Picture(QWidget* parent = nullptr);

    const QString& art() const { return m_art; }
    // An SVG resource (":/art/NAME.svg"); empty shows nothing.
    void setArt(const QString& art);
    // True when the artwork named can be drawn at the picture's size (a picture not yet seen
    // finds out now).
    bool artLoaded() const;

signals:
    void mouseMoved();
    void pressed(Qt::MouseButton button);
    void released(Qt::MouseButton button);
    // A left press and its release inside the picture.
    void clicked();

protected:
    bool event(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Brings the label's pixmap up to date with the art, the size and the pixel density.
    void refresh();

    QString m_art;
    // What the label's pixmap shows: this art at this size and density.
    QString m_shownArt;
    QSize m_shownSize;
    qreal m_shownRatio = 0;
    bool m_leftDown = false;
};

} // namespace view

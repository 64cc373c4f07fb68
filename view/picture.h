#pragma once

#include <QLabel>
#include <QString>

namespace view {

// A designed picture: an SVG artwork resource drawn crisply at the widget's own size (the
// designed size; the art is stretched to it), reporting the mouse as the game needs it.
// Mouse tracking is on, so moves arrive without a button held.
//
// In a .ui file, promote a QLabel to view::Picture (header "view/picture.h") and name the
// artwork with the dynamic property  <property name="art" stdset="0"><string>:/art/logo.svg
// </string></property>.
class Picture final : public QLabel {
    Q_OBJECT
    Q_PROPERTY(QString art READ art WRITE setArt)

public:
    explicit Picture(QWidget* parent = nullptr);

    const QString& art() const { return m_art; }
    // An SVG resource (":/art/NAME.svg"); empty shows nothing.
    void setArt(const QString& art);
    // True when the artwork named could be loaded.
    bool artLoaded() const { return m_loaded; }

signals:
    void mouseMoved();
    void pressed(Qt::MouseButton button);
    void released(Qt::MouseButton button);
    // A left press and its release inside the picture.
    void clicked();

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void render();

    QString m_art;
    bool m_loaded = false;
    bool m_leftDown = false;
};

} // namespace view

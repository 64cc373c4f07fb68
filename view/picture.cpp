/*
 * Shows an artwork as the label's pixmap and turns mouse events into signals. A new art name, a
 * show, a resize and a paint all end in refresh(), which fetches pixels only when art, size or
 * pixel density differs from what was last fetched. Mouse events are accepted here, so they do not
 * pass on to the parent widget.
 */
#include "picture.h"

#include "pictureart.h"

#include <QDynamicPropertyChangeEvent>
#include <QMouseEvent>
#include <QPixmap>

namespace view {

Picture::Picture(QWidget* parent) : QLabel(parent)
{
    setMouseTracking(true);
    setAttribute(Qt::WA_TranslucentBackground);
    setScaledContents(false);
}

void Picture::setArt(const QString& art)
{
    if (art == m_art)
        return;
    m_art = art;
    // A hidden picture only notes the name; showEvent() fetches the pixels later.
    if (isVisible())
        refresh();
}

bool Picture::artLoaded() const
{
    return !artPixmap(m_art, size(), devicePixelRatioF()).isNull();
}

void Picture::refresh()
{
    const qreal ratio = devicePixelRatioF();
    if (m_art == m_shownArt && size() == m_shownSize && ratio == m_shownRatio)
        return;
    // Recorded before the fetch and even when it fails: setPixmap() and clear() schedule a
    // repaint, and paintEvent() calls back here, so without this record unreadable art would be
    // fetched again at every paint.
    m_shownArt = m_art;
    m_shownSize = size();
    m_shownRatio = ratio;
    const QPixmap pixmap = artPixmap(m_art, size(), ratio);
    if (pixmap.isNull())
        clear();
    else
        setPixmap(pixmap);
}

bool Picture::event(QEvent* event)
{
    if (event->type() == QEvent::DynamicPropertyChange &&
        static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName() == "decoration") {
        const bool decoration = property("decoration").toBool();
        setAttribute(Qt::WA_TransparentForMouseEvents, decoration);
        setMouseTracking(!decoration);
        if (decoration)
            setFocusPolicy(Qt::NoFocus);
    }
    return QLabel::event(event);
}

void Picture::showEvent(QShowEvent* event)
{
    QLabel::showEvent(event);
    refresh();
}

void Picture::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    if (isVisible())
        refresh();
}

void Picture::paintEvent(QPaintEvent* event)
{
    // The screen's pixel density may have changed under a picture already shown (the window
    // moved to another screen).
    refresh();
    QLabel::paintEvent(event);
}

void Picture::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    emit mouseMoved();
}

void Picture::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() == Qt::LeftButton)
        m_leftDown = true;
    emit pressed(event->button());
}

void Picture::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    // Worked out before m_leftDown is reset below. In a picture 100 wide, a left press released at
    // x = 120 gives released() but no clicked().
    const bool click = event->button() == Qt::LeftButton && m_leftDown &&
                       rect().contains(event->position().toPoint());
    if (event->button() == Qt::LeftButton)
        m_leftDown = false;
    emit released(event->button());
    if (click)
        emit clicked();
}

} // namespace view

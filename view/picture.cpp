#include "picture.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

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
    render();
}

void Picture::render()
{
    m_loaded = false;
    if (m_art.isEmpty() || width() <= 0 || height() <= 0) {
        clear();
        return;
    }
    QSvgRenderer renderer(m_art);
    if (!renderer.isValid()) {
        clear();
        return;
    }
    // Drawn at the device's pixel density, so that the picture stays sharp on scaled screens.
    const qreal ratio = devicePixelRatioF();
    QPixmap pixmap(size() * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.setAspectRatioMode(Qt::IgnoreAspectRatio);
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size())));
    }
    setPixmap(pixmap);
    m_loaded = true;
}

void Picture::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    render();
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
    const bool click = event->button() == Qt::LeftButton && m_leftDown &&
                       rect().contains(event->position().toPoint());
    if (event->button() == Qt::LeftButton)
        m_leftDown = false;
    emit released(event->button());
    if (click)
        emit clicked();
}

} // namespace view

/*
 * Paints a widget's background and border directly and leaves its shadow to a graphics effect.
 * Each setter stores its value and then takes one of two paths: background, corner and border
 * values schedule a repaint, while shadow values go through updateShadow, which installs, adjusts
 * or removes the effect. The properties can be set in any order.
 */
#include "BaseView.h"

#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPainterPath>

BaseView::BaseView(QWidget *parent)
    : QWidget(parent)
{
}

void BaseView::setBackgroundColor(const QColor &colour)
{
    _backgroundColor = colour;
    update();
}

void BaseView::setCornerRadius(double radius)
{
    _cornerRadius = radius;
    update();
}

void BaseView::setBorderWidth(double width)
{
    _borderWidth = width;
    update();
}

void BaseView::setBorderColor(const QColor &colour)
{
    _borderColor = colour;
    update();
}

void BaseView::setShadowColor(const QColor &colour)
{
    _shadowColor = colour;
    updateShadow();
}

void BaseView::setShadowOpacity(float opacity)
{
    _shadowOpacity = opacity;
    updateShadow();
}

void BaseView::setShadowOffset(const QSizeF &offset)
{
    _shadowOffset = offset;
    updateShadow();
}

void BaseView::setShadowRadius(double radius)
{
    _shadowRadius = radius;
    updateShadow();
}

void BaseView::paintEvent(QPaintEvent *)
{
    const bool hasBackground = _backgroundColor.isValid();
    const bool hasBorder = _borderColor.isValid() && _borderWidth > 0;
    if (!hasBackground && !hasBorder)
        return;

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    if (hasBackground) {
        QPainterPath shape;
        shape.addRoundedRect(bounds, _cornerRadius, _cornerRadius);
        painter.fillPath(shape, _backgroundColor);
    }
    if (hasBorder) {
        // The border lies inside the bounds, as a layer draws it.
        const qreal half = _borderWidth / 2;
        // A pen straddles its path, so the path moves in by half the width and the radius shrinks
        // with it. Width 4 and radius 10 give an inset of 2 and a radius of 8, which puts the
        // stroke's outer edge on the bounds.
        const qreal radius = qMax<qreal>(0, _cornerRadius - half);
        painter.setPen(QPen(_borderColor, _borderWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(bounds.adjusted(half, half, -half, -half), radius, radius);
    }
}

void BaseView::updateShadow()
{
    // A graphics effect renders the view offscreen, which OpenGL children cannot survive; it is
    // installed only while a shadow can actually be seen.
    if (!_shadowColor.isValid() || _shadowOpacity <= 0) {
        // Qt deletes the installed effect here, so the next visible shadow starts with a new one.
        setGraphicsEffect(nullptr);
        return;
    }
    auto *shadow = qobject_cast<QGraphicsDropShadowEffect *>(graphicsEffect());
    if (!shadow) {
        shadow = new QGraphicsDropShadowEffect(this);
        setGraphicsEffect(shadow);
    }
    QColor colour = _shadowColor;
    // The opacity scales the colour's own alpha: alpha 0.5 at opacity 0.5 gives 0.25.
    colour.setAlphaF(qBound(0.0, colour.alphaF() * _shadowOpacity, 1.0));
    shadow->setColor(colour);
    // The property counts height upwards but Qt's y grows downwards, hence the sign: the default
    // of -3 drops the shadow 3 pixels.
    shadow->setOffset(_shadowOffset.width(), -_shadowOffset.height());
    shadow->setBlurRadius(_shadowRadius);
}

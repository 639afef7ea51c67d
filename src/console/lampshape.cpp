/*
 * One drawing routine serves both the lamp widget and the glyph buttons, so both show identical
 * lamps.
 */
#include "lampshape.h"

#include <QPainter>

void drawLamp(QPainter& painter, const QRect& rect, const QColor& colour)
{
    // save and restore keep the caller's hints, pen and brush as they were.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(rect, colour);
    QPen pen(Qt::black);
    pen.setWidth(0); // cosmetic: exactly one pixel on the edge pixels
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Shrinking by one puts the outline on the rect's last column and row; a 16 x 9 rect is
    // outlined on x 0..15, y 0..8.
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
    painter.restore();
}

LampShape::LampShape(QWidget* parent) : QWidget(parent), brushColor_(palette().color(QPalette::Button))
{
    resize(16, 9);
}

void LampShape::setBrushColor(const QColor& colour)
{
    // An equal colour schedules no repaint.
    if (colour == brushColor_)
        return;
    brushColor_ = colour;
    update();
}

void LampShape::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    drawLamp(painter, rect(), brushColor_);
}

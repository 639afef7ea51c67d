/*
 * Keeps the glyph as an opaque image that painting draws into, and rebuilds the icon from a
 * keyed-out copy after every change.
 */
#include "glyphbutton.h"

#include "lampshape.h"

#include <QIcon>
#include <QPainter>
#include <QPixmap>

namespace {
const QRgb transparentColour = qRgb(255, 0, 255);
}

QImage transparentGlyph(const QImage& glyph)
{
    QImage shown = glyph.convertToFormat(QImage::Format_ARGB32);
    // Only the RGB bits are compared, so any alpha is ignored; matching pixels become fully
    // transparent.
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if ((shown.pixel(x, y) & 0xffffff) == (transparentColour & 0xffffff))
                shown.setPixel(x, y, qRgba(0, 0, 0, 0));
    return shown;
}

GlyphButton::GlyphButton(QWidget* parent)
    : QPushButton(parent), glyph_(glyphWidth, glyphHeight, QImage::Format_RGB32)
{
    glyph_.fill(transparentColour);
    setIconSize(QSize(glyphWidth, glyphHeight));
    refreshIcon();
}

void GlyphButton::paintLamp(const QColor& colour)
{
    {
        QPainter painter(&glyph_);
        drawLamp(painter, QRect(8, 3, 16, 9), colour);
    }
    ++glyphPaints_;
    refreshIcon();
}

void GlyphButton::refreshIcon()
{
    setIcon(QIcon(QPixmap::fromImage(transparentGlyph(glyph_))));
}

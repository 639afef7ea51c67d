#include "arrow.h"

#include <QPainter>
#include <QPalette>
#include <QPolygon>

#include <cstdlib>

std::array<QPoint, 4> arrowPoints(TArrowDir dir, int width, int height, int penWidth)
{
    const int x = penWidth / 2;
    const int y = penWidth / 2;
    const int w = width - penWidth;
    const int h = height - penWidth;
    switch (dir) {
    case atRight:
        return {QPoint(x, y), QPoint(x, y + h), QPoint(x + w, y + h / 2), QPoint(x, y)};
    case atTop:
        return {QPoint(x + w / 2, y), QPoint(x, y + h), QPoint(x + w, y + h), QPoint(x + w / 2, y)};
    case atBottom:
        return {QPoint(x, y), QPoint(x + w / 2, y + h), QPoint(x + w, y), QPoint(x, y)};
    case atLeft:
    default:
        return {QPoint(x, y + h / 2), QPoint(x + w, y + h), QPoint(x + w, y), QPoint(x, y + h / 2)};
    }
}

std::vector<QPoint> linePixels(QPoint from, QPoint to)
{
    // Bresenham's line, stopping before the end point.
    std::vector<QPoint> pixels;
    const int dx = std::abs(to.x() - from.x());
    const int dy = -std::abs(to.y() - from.y());
    const int sx = from.x() < to.x() ? 1 : -1;
    const int sy = from.y() < to.y() ? 1 : -1;
    int err = dx + dy;
    QPoint p = from;
    while (p != to) {
        pixels.push_back(p);
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            p.rx() += sx;
        }
        if (e2 <= dx) {
            err += dx;
            p.ry() += sy;
        }
    }
    return pixels;
}

TArrow::TArrow(QWidget* parent)
    : QWidget(parent)
    , FPen(palette().color(QPalette::ButtonText), 1, Qt::SolidLine)
    , FBrush(Qt::white, Qt::SolidPattern)
{
    // The parent's surface shows through everywhere the outline does not cover.
    setAutoFillBackground(false);
    setAttribute(Qt::WA_NoSystemBackground);
    resize(25, 9);
}

QSize TArrow::sizeHint() const
{
    return {25, 9};
}

void TArrow::setPen(const QPen& pen)
{
    FPen = pen;
    StyleChanged();
}

void TArrow::setBrush(const QBrush& brush)
{
    FBrush = brush;
    StyleChanged();
}

void TArrow::setArrowDir(TArrowDir dir)
{
    if (dir == FArrowDir)
        return;
    FArrowDir = dir;
    StyleChanged();
}

void TArrow::StyleChanged()
{
    ++repaintRequests_;
    update();
}

void TArrow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(FBrush);
    const auto points = arrowPoints(FArrowDir, width(), height(), FPen.width());
    if (FPen.width() <= 1 && FPen.style() == Qt::SolidLine) {
        // QPainter's own one-pixel lines leave out different pixels (and miss a corner of the
        // outline); plotting the line-to pixels keeps the outline exact, each pixel painted once.
        QPolygon pixels;
        for (std::size_t i = 0; i + 1 < points.size(); ++i)
            for (const QPoint& p : linePixels(points[i], points[i + 1]))
                pixels << p;
        painter.setPen(QPen(FPen.brush(), 1, Qt::SolidLine, Qt::SquareCap));
        painter.drawPoints(pixels);
        return;
    }
    // Wide or patterned pens: one stroke with round ends and joins, as wide lines are drawn.
    QPen pen = FPen;
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.drawPolyline(points.data(), static_cast<int>(points.size()));
}

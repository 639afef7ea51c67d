#pragma once

#include <QBrush>
#include <QPen>
#include <QPoint>
#include <QWidget>

#include <array>
#include <vector>

enum TArrowDir { atLeft, atRight, atTop, atBottom };

// The outline path of an arrow drawn with a pen of penWidth in a control of width x height:
// start point, two corners, and the start point again. The pen's half width is kept clear of
// the top and left edges and the whole width is taken off the extent.
std::array<QPoint, 4> arrowPoints(TArrowDir dir, int width, int height, int penWidth);

// The pixels of a one-pixel line from `from` towards `to`, leaving out `to` itself, as a
// line-to primitive draws them: a path of such lines paints each of its pixels once.
std::vector<QPoint> linePixels(QPoint from, QPoint to);

// A small triangular arrow outline, left, right, up or down, drawn over its parent's surface
// without a background of its own.
class TArrow : public QWidget {
    Q_OBJECT

public:
    explicit TArrow(QWidget* parent = nullptr);

    const QPen& Pen() const { return FPen; }
    // Copies the pen's attributes (the caller keeps its own pen) and repaints.
    void setPen(const QPen& pen);

    // The brush is kept for callers that set one, but the arrow never fills anything with it.
    const QBrush& Brush() const { return FBrush; }
    void setBrush(const QBrush& brush);

    TArrowDir ArrowDir() const { return FArrowDir; }
    // Repaints only when the direction really changes.
    void setArrowDir(TArrowDir dir);

    QSize sizeHint() const override;

    // How many repaints the arrow has asked for since it was created.
    int repaintRequests() const { return repaintRequests_; }

public slots:
    // Pen or brush changed: repaint.
    void StyleChanged();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPen FPen;
    QBrush FBrush;
    TArrowDir FArrowDir = atLeft;
    int repaintRequests_ = 0;
};

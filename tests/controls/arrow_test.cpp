/*
 * Tests the arrow control and its two free helpers. arrowPoints is checked against worked corner
 * coordinates, and linePixels against exact pixel lists. Rendered images of the control are then
 * checked pixel by pixel on a transparent canvas, where any pixel with non-zero alpha counts as
 * painted. A half-transparent pen makes overdraw visible, because a pixel painted twice comes out
 * more opaque. Further tests cover the default pen, copying of pen and brush, repaint counting and
 * a parent showing through.
 */
#include "arrow.h"

#include <QImage>
#include <QPalette>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using Points = std::array<QPoint, 4>;

struct PointsCase {
    TArrowDir dir;
    int width, height, penWidth;
    Points expected;
};

TEST(ArrowPoints, WorkedCoordinates)
{
    // For 25×9 with pen 1 and a left arrow, the tip is at mid-height (0, 4) and the base runs down
    // x = 24 from y = 8 to y = 0. The fourth point repeats the first to close the outline.
    const std::vector<PointsCase> cases = {
        {atLeft, 25, 9, 1, {QPoint(0, 4), QPoint(24, 8), QPoint(24, 0), QPoint(0, 4)}},
        {atRight, 25, 9, 1, {QPoint(0, 0), QPoint(0, 8), QPoint(24, 4), QPoint(0, 0)}},
        {atTop, 25, 9, 1, {QPoint(12, 0), QPoint(0, 8), QPoint(24, 8), QPoint(12, 0)}},
        {atBottom, 25, 9, 1, {QPoint(0, 0), QPoint(12, 8), QPoint(24, 0), QPoint(0, 0)}},
        // Pen width 3: inset 1, extent 22 x 6.
        {atLeft, 25, 9, 3, {QPoint(1, 4), QPoint(23, 7), QPoint(23, 1), QPoint(1, 4)}},
        {atBottom, 25, 9, 3, {QPoint(1, 1), QPoint(12, 7), QPoint(23, 1), QPoint(1, 1)}},
        // Not square: the tip of an up or down arrow stays at mid-width.
        {atTop, 9, 25, 1, {QPoint(4, 0), QPoint(0, 24), QPoint(8, 24), QPoint(4, 0)}},
        {atBottom, 10, 30, 2, {QPoint(1, 1), QPoint(5, 29), QPoint(9, 1), QPoint(1, 1)}},
        {atRight, 30, 10, 2, {QPoint(1, 1), QPoint(1, 9), QPoint(29, 5), QPoint(1, 1)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "dir " << c.dir << " " << c.width << "x" << c.height << " pen " << c.penWidth);
        EXPECT_EQ(arrowPoints(c.dir, c.width, c.height, c.penWidth), c.expected);
    }
}

TEST(Arrow, Defaults)
{
    TArrow arrow;
    EXPECT_EQ(arrow.size(), QSize(25, 9));
    EXPECT_EQ(arrow.ArrowDir(), atLeft);
    EXPECT_EQ(arrow.Pen().color(), arrow.palette().color(QPalette::ButtonText));
    EXPECT_EQ(arrow.Pen().width(), 1);
    EXPECT_EQ(arrow.Pen().style(), Qt::SolidLine);
    EXPECT_FALSE(arrow.autoFillBackground());
    EXPECT_TRUE(arrow.testAttribute(Qt::WA_NoSystemBackground));
}

TEST(Arrow, RepaintsOnlyOnARealChangeOfDirection)
{
    TArrow arrow;
    const int before = arrow.repaintRequests();
    // Setting the direction it already has requests no repaint.
    arrow.setArrowDir(atLeft);
    EXPECT_EQ(arrow.repaintRequests(), before);
    arrow.setArrowDir(atTop);
    EXPECT_EQ(arrow.ArrowDir(), atTop);
    EXPECT_EQ(arrow.repaintRequests(), before + 1);
    arrow.setArrowDir(atTop);
    EXPECT_EQ(arrow.repaintRequests(), before + 1);
}

// The canvas starts transparent and the control paints no background, so only pixels it draws have
// non-zero alpha.
QImage render(QWidget& w)
{
    QImage image(w.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    w.render(&image);
    return image;
}

bool painted(const QImage& image, int x, int y)
{
    return qAlpha(image.pixel(x, y)) != 0;
}

TEST(Arrow, PenIsCopiedAndRepaintsInItsColour)
{
    TArrow arrow;
    QPen pen(Qt::red);
    const int before = arrow.repaintRequests();
    arrow.setPen(pen);
    pen.setColor(Qt::blue); // the caller's pen stays the caller's
    pen.setWidth(5);
    EXPECT_EQ(arrow.repaintRequests(), before + 1);
    EXPECT_EQ(arrow.Pen().color(), QColor(Qt::red));
    EXPECT_EQ(arrow.Pen().width(), 1);
    // (24, 4) lies on the base column of the default left arrow.
    EXPECT_EQ(render(arrow).pixelColor(24, 4), QColor(Qt::red));
}

TEST(Arrow, BrushRepaintsButFillsNothing)
{
    TArrow arrow;
    arrow.setPen(QPen(Qt::black));
    const QImage before = render(arrow);
    const int requests = arrow.repaintRequests();
    QBrush brush(Qt::green);
    arrow.setBrush(brush);
    brush.setColor(Qt::yellow);
    EXPECT_EQ(arrow.repaintRequests(), requests + 1);
    EXPECT_EQ(arrow.Brush().color(), QColor(Qt::green));
    // The brush is stored and triggers a repaint, but the rendered image is unchanged: nothing is
    // filled.
    EXPECT_EQ(render(arrow), before);
}

TEST(LinePixels, LeavesOutTheEndPoint)
{
    struct Case {
        QPoint from, to;
        std::vector<QPoint> expected;
    };
    // Each line starts at `from` and stops short of `to`, so equal points give an empty list. For
    // example, (0,0)→(3,1) gives (0,0), (1,0), (2,1).
    const std::vector<Case> cases = {
        {{0, 0}, {3, 0}, {{0, 0}, {1, 0}, {2, 0}}},
        {{0, 3}, {0, 0}, {{0, 3}, {0, 2}, {0, 1}}},
        {{0, 0}, {2, 2}, {{0, 0}, {1, 1}}},
        {{0, 0}, {3, 1}, {{0, 0}, {1, 0}, {2, 1}}},
        {{3, 1}, {0, 0}, {{3, 1}, {2, 1}, {1, 0}}},
        {{2, 2}, {2, 2}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from.x() << "," << c.from.y() << " -> " << c.to.x() << "," << c.to.y());
        EXPECT_EQ(linePixels(c.from, c.to), c.expected);
    }
}

// Distance of a pixel from the segment a-b.
double distance(QPointF p, QPointF a, QPointF b)
{
    const QPointF ab = b - a;
    const double len2 = QPointF::dotProduct(ab, ab);
    // t is clamped to [0, 1] so the distance is to the segment, not to the infinite line, and a
    // zero-length segment measures from a. For example, p = (1,1), a = (0,0), b = (2,0) gives t =
    // 0.5, d = (0, 1) and a distance of 1.
    const double t = len2 == 0 ? 0 : std::clamp(QPointF::dotProduct(p - a, ab) / len2, 0.0, 1.0);
    const QPointF d = p - (a + t * ab);
    return std::sqrt(QPointF::dotProduct(d, d));
}

struct PixelCase {
    TArrowDir dir;
    int base; // the column (left, right) or row (up, down) of the side opposite the tip
    QPoint inside; // a point inside the outline
};

TEST(Arrow, RenderedOutline)
{
    const std::vector<PixelCase> cases = {
        {atLeft, 24, {16, 4}},
        {atRight, 0, {8, 4}},
        {atTop, 8, {12, 5}},
        {atBottom, 0, {12, 3}},
    };
    const QColor colour(0, 0, 255, 128);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "dir " << c.dir);
        TArrow arrow;
        arrow.setArrowDir(c.dir);
        // Half transparent: a pixel painted twice comes out more opaque.
        arrow.setPen(QPen(colour));
        const QImage image = render(arrow);
        // Corners are checked with the exact half-transparent colour, so a corner drawn by two
        // sides would fail.
        const auto points = arrowPoints(c.dir, 25, 9, 1);
        // Each corner ends one side and starts the next, and is painted exactly once.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(image.pixelColor(points[i]), colour) << "corner " << i;
        // The side opposite the tip is one full row or column.
        const bool baseIsColumn = c.dir == atLeft || c.dir == atRight;
        // The base is 9 pixels long for left and right arrows and 25 for up and down arrows.
        for (int i = 0; i < (baseIsColumn ? 9 : 25); ++i) {
            const QPoint p = baseIsColumn ? QPoint(c.base, i) : QPoint(i, c.base);
            EXPECT_TRUE(painted(image, p.x(), p.y())) << "base " << p.x() << "," << p.y();
        }
        // The outline is not filled.
        EXPECT_FALSE(painted(image, c.inside.x(), c.inside.y()));
        // Nothing is painted off the outline.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                if (!painted(image, x, y))
                    continue;
                double nearest = 1e9;
                for (int i = 0; i < 3; ++i)
                    nearest = std::min(nearest, distance(QPointF(x, y), points[i], points[i + 1]));
                // 0.71 is just over half a pixel diagonal (√2/2 ≈ 0.707), so every painted pixel
                // must touch one of the three sides.
                EXPECT_LE(nearest, 0.71) << x << "," << y;
                // Every painted pixel has the pen's own RGB, with no other colour mixed in.
                EXPECT_EQ(image.pixelColor(x, y).rgb(), colour.rgb()) << x << "," << y;
            }
    }
}

TEST(Arrow, WidePenIsOneStrokeInsideTheControl)
{
    TArrow arrow;
    const QColor colour(0, 0, 0, 128);
    // With pen width 3 the corners are inset by 1, so the tip is (1, 4) and the base is x = 23
    // from y = 1 to y = 7.
    arrow.setPen(QPen(colour, 3));
    const QImage image = render(arrow);
    EXPECT_TRUE(painted(image, 1, 4)); // tip
    for (int y = 1; y <= 7; ++y)
        EXPECT_TRUE(painted(image, 23, y)) << y; // base
    EXPECT_FALSE(painted(image, 19, 4)); // inside
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (painted(image, x, y)) {
                // Exactly alpha 128 everywhere shows no pixel was painted twice: the wide outline
                // is a single stroke.
                EXPECT_EQ(qAlpha(image.pixel(x, y)), 128) << x << "," << y;
            }
        }
    }
}

TEST(Arrow, ParentShowsThrough)
{
    QWidget parent;
    parent.resize(40, 20);
    QPalette palette = parent.palette();
    palette.setColor(QPalette::Window, Qt::red);
    parent.setPalette(palette);
    parent.setAutoFillBackground(true);
    auto* arrow = new TArrow(&parent);
    // At offset (5, 5), the control's (16, 4) is inside the outline, (2, 1) is beside it and (24,
    // 4) is on the base.
    arrow->move(5, 5);
    arrow->setPen(QPen(Qt::black));
    const QImage image = render(parent);
    EXPECT_EQ(image.pixelColor(5 + 16, 5 + 4), QColor(Qt::red)); // inside the outline
    EXPECT_EQ(image.pixelColor(5 + 2, 5 + 1), QColor(Qt::red)); // beside it, within the control
    EXPECT_EQ(image.pixelColor(5 + 24, 5 + 4), QColor(Qt::black)); // on the base
}

} // namespace

#pragma once

#include <QColor>
#include <QWidget>

class QPainter;

// Draws a lamp: rect filled with colour, outlined by a black 1-pixel line on its edge pixels.
void drawLamp(QPainter& painter, const QRect& rect, const QColor& colour);

// A status lamp on a panel: a small rectangle in its brush colour with a black outline.
class LampShape : public QWidget {
    Q_OBJECT
public:
    explicit LampShape(QWidget* parent = nullptr);

    QColor brushColor() const { return brushColor_; }
    void setBrushColor(const QColor& colour);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor brushColor_;
};

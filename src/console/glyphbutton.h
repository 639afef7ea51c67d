#pragma once

#include <QImage>
#include <QPushButton>

// A push button whose icon is a 32 x 16 glyph bitmap; magenta (255, 0, 255) pixels of the
// glyph are drawn transparent. The glyph starts blank (all magenta).
class GlyphButton : public QPushButton {
    Q_OBJECT
public:
    static constexpr int glyphWidth = 32;
    static constexpr int glyphHeight = 16;

    explicit GlyphButton(QWidget* parent = nullptr);

    const QImage& glyph() const { return glyph_; }

    // Paints the 16 x 9 lamp at (8, 3) into the glyph in colour and refreshes the icon.
    void paintLamp(const QColor& colour);

    // How many times the glyph has been drawn into since creation.
    int glyphPaints() const { return glyphPaints_; }

private:
    void refreshIcon();

    QImage glyph_;
    int glyphPaints_ = 0;
};

// The glyph as the button shows it: magenta made transparent.
QImage transparentGlyph(const QImage& glyph);

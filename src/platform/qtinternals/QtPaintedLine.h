#pragma once
// Qt paints a line by walking every glyph of it from its start, and draws every one of them,
// clipped or not: for one line of megabytes (word wrap off) that is most of a keystroke. While a
// PaintedLinePart lives, such a layout's one line holds only the items that reach into what is
// painted, placed where they are on the whole line, so that painting walks and draws those
// alone; the line as it was comes back after. The part reaches past the painted stretch on both
// sides, so that a cursor or selection beyond it, clamped to the part, falls outside it too.
//
// Relies on Qt's private text engine, like QtInternals, and only on the Qt the program was
// built with.
#include <QtGlobal>

#include <memory>

class QTextLayout;

namespace qtinternals {

class PaintedLinePart {
public:
    // [left, right] in the layout's own coordinates. Leaves the layout alone unless it is one
    // line of more than one item, every item of it shaped.
    PaintedLinePart(QTextLayout &layout, qreal left, qreal right);
    ~PaintedLinePart();
    PaintedLinePart(const PaintedLinePart &) = delete;
    PaintedLinePart &operator=(const PaintedLinePart &) = delete;

    bool cut() const { return saved_ != nullptr; }

private:
    QTextLayout &layout_;
    struct Saved;
    std::unique_ptr<Saved> saved_;
};

} // namespace qtinternals

#pragma once
// The shaped glyphs of one huge paragraph laid out as one line (word wrap off), kept from key to
// key. Qt shapes such a paragraph in items of up to 4 096 characters cut from its start, so that
// an edit moves the text of every item after it and Qt shapes the whole paragraph again; it
// then walks every glyph to lay the line out and to paint it. Here the items are cut where they
// move with the text: an edit reshapes only the item or two it falls in, the others keep their
// glyphs and only move, and the line is summed from the items' widths.
//
// The glyphs of an item are those Qt shapes for its text, which is all HarfBuzz is given; only
// where the cuts lie differs from a layout made afresh, which can move what follows a cut by the
// kerning of the pair it splits. Used by CarriedAnalysis, which hands the paragraph's layout the
// character analysis beside these; like it, this reads Qt's private text engine.
#include <QtGui/private/qtextengine_p.h>

#include <cstddef>
#include <memory>

namespace qtinternals {

class KeptGlyphs {
public:
    // Keeps the glyphs of a layout laid out as one line of the whole text, every item shaped
    // (shaping those Qt has not); null where that is not the case or the line is not the one this
    // class would sum up from them. With `qtMemory`, the memory Qt shaped them in is taken over
    // where it has room to spare, rather than copied and then freed by Qt at the first edit
    // (hundreds of megabytes: the copy and the freeing cost more than a key): the layout's data
    // must then be given up (QTextEngine::invalidate) before this goes, see keepsMemoryOf.
    static std::unique_ptr<KeptGlyphs> fromOneLine(QTextEngine &engine, int length, bool qtMemory);
    ~KeptGlyphs();
    KeptGlyphs(const KeptGlyphs &) = delete;
    KeptGlyphs &operator=(const KeptGlyphs &) = delete;

    // After `removed` characters at position were replaced by `added` ones in text (the new
    // text): the items moved and those the edit fell in cut anew, to be shaped. False where it
    // is not covered (a tab, room run out).
    bool recutAroundEdit(const QString &text, int position, int removed, int added);
    // Puts the items, glyphs and clusters into the layout data about to be given to the engine.
    void fillLayoutData(QTextEngine::LayoutData &data);
    // With that data in the engine: shapes the items cut anew and keeps them; false where
    // shaping did not stay in the memory put in or brought in a font of other heights.
    bool shapeRecutItems(QTextEngine &engine);
    // Sets the engine's one line as laying it out at that place and width would.
    void layOut(QTextEngine &engine, QFixed x, QFixed width) const;

    // Whether the layout data's memory is the one taken over from Qt.
    bool keepsMemoryOf(const QTextEngine::LayoutData &data) const
    {
        return qtMemory_ && data.memory == qtMemory_;
    }
    bool keepsQtMemory() const { return qtMemory_ != nullptr; }
    // Whether the layout data's glyphs are the ones kept here.
    bool glyphsOf(const QTextEngine::LayoutData &data) const
    {
        return data.glyphLayout.offsets == glyphs().offsets;
    }

private:
    KeptGlyphs() = default;
    // The line's end after the last item's text: trailing spaces and how far its last glyph
    // reaches; false where the item holds nothing but spaces.
    bool measureTail(const QTextEngine &engine);
    QScriptLine lineFor(QFixed x, QFixed width) const;
    // Packs the glyphs of the items one after another, dropping those of items shaped anew.
    void compact();
    QGlyphLayout glyphs() const;

    int length_ = 0;
    int capacity_ = 0; // characters there is room for
    int glyphCapacity_ = 0;
    int used_ = 0;
    QScriptItemArray items_;
    // Items [recutFrom_, recutTo_) are to be shaped.
    int recutFrom_ = 0;
    int recutTo_ = 0;
    QFixed widths_; // of all items
    // The paragraph's line as Qt laid it out when kept: its heights and place.
    QScriptLine line_;
    // Of the last item: its trailing spaces, their advance, and the reach of its last glyph.
    unsigned short trailingSpaces_ = 0;
    bool hasTrailingSpaces_ = false;
    QFixed trailingAdvance_;
    QFixed lastReach_;
    std::unique_ptr<unsigned short[]> clusters_;
    // The glyphs: in memory of Qt's taken over (freed with std::free), or of this class's own.
    void *qtMemory_ = nullptr;
    std::unique_ptr<char[]> glyphMemory_;
    char *glyphBase_ = nullptr;
};

} // namespace qtinternals

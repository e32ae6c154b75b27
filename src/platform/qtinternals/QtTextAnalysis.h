#pragma once
// What Qt's text layout works out for a paragraph before it shapes or breaks it: the script
// items it shapes one by one, and a byte per character of grapheme, line-break and white-space
// analysis. Qt drops both at every edit and works them out again for the whole paragraph the
// next time the cursor or the painting asks; for a paragraph of megabytes that is most of a
// keystroke. CarriedAnalysis keeps them for one paragraph, brings them up to date after an edit
// by analysing again only the words around it, and hands them to the paragraph's layout as if
// Qt had worked them out itself.
//
// This relies on Qt's private text engine, like the rest of QtInternals, and only on the Qt the
// program was built with. It covers paragraphs whose characters all lie in one script with the
// common ones (Windows-1252 text), in one character format, left to right and without an input
// method's preedit text; for anything else it declines and Qt works it out as always.
#include <QString>
#include <QTextBlock>

#include <memory>
#include <vector>

namespace qtinternals {

class KeptGlyphs;

class CarriedAnalysis {
public:
    CarriedAnalysis();
    ~CarriedAnalysis();
    CarriedAnalysis(const CarriedAnalysis &) = delete;
    CarriedAnalysis &operator=(const CarriedAnalysis &) = delete;

    // Copies the analysis of the block's present text from its layout, having Qt work it out if
    // it has not; false, holding nothing, where the paragraph is not covered. With word wrap off,
    // `laidOut` says the layout's line is that of the present text: its glyphs are kept too.
    bool copyFromLayout(const QTextBlock &block, bool laidOut = false);
    // With word wrap on, for a paragraph Qt has just laid out (its glyphs cached by the layout) or
    // one whose analysis is held already: gives the block's layout the analysis held, copied
    // from Qt's where it is not held yet, in place of Qt's own data, whose glyphs of the whole
    // paragraph go now. Painting and the cursor then find the paragraph analysed, and the first
    // edit carries the analysis like every later one. False where the paragraph is not covered
    // (holding nothing then), or while Qt is laying it out.
    bool lendToLayout(const QTextBlock &block);
    // Whether the block's layout holds the analysis lent it here, untouched since.
    bool lentTo(const QTextBlock &block) const;
    // Whether the block's layout holds an analysis Qt worked out (items and character analysis),
    // which copyFromLayout and lendToLayout then only copy.
    static bool analysedByQt(const QTextBlock &block);
    // After an edit within the block: `removed` characters at position (within the block) were
    // replaced by `added` ones. Brings the analysis up to date and installs it in the block's
    // layout; false, holding nothing and leaving the layout to Qt, where the analysis held was
    // not that of the block before the edit or the edit brings in what is not covered.
    bool applyEdit(const QTextBlock &block, int position, int removed, int added);
    void clear();
    bool holds() const { return length_ >= 0; }
    // Whether what is held is the analysis of the block as it is now.
    bool holdsFor(const QTextBlock &block) const;
    // Whether what is held is, or was before an edit, the analysis of the block with this number.
    bool heldForBlockNumber(int number) const { return holds() && blockNumber_ == number; }
    // With word wrap off, the glyphs of the paragraph's one line are kept too (KeptGlyphs), and
    // after an edit the line is laid out from them: layOutLine sets it at that place and width.
    bool keepsGlyphs() const { return glyphs_ != nullptr; }
    const KeptGlyphs *keptGlyphs() const { return glyphs_.get(); }
    // Whether Qt has laid the block out anew since the glyphs were kept, in memory of its own
    // that it would free at the next edit (hundreds of megabytes for a huge line): copied again,
    // the glyphs are kept in that memory instead.
    bool laidOutAnewByQt(const QTextBlock &block) const;
    // Whether the lines of the paragraph whose glyphs are kept were cleared: Qt lays it out anew
    // when it next asks for them.
    bool keptLinesCleared() const;
    void layOutLine(const QTextBlock &block, qreal x, qreal width);

private:
    // As copyFromLayout; with `giveUpQtData`, Qt's layout data goes once the analysis is copied,
    // before the room for carrying it is made, so that the two are not held at once.
    bool copy(const QTextBlock &block, bool laidOut, bool giveUpQtData);
    bool bringUpToDate(const QString &text, int position, int removed, int added);
    // Gives the block's layout new layout data holding the analysis (and the kept glyphs), as if
    // Qt had worked it out itself.
    void installInLayout(const QTextBlock &block);
    // Has the layout the memory below was lent to give it up, if that still holds it.
    void reclaimMemory();

    int blockNumber_ = -1;
    int length_ = -1;
    int format_ = -1;
    // The script of every item: that of the paragraph's letters, or the common one.
    unsigned short script_ = 0;
    // Positions of the tab characters, each an item of its own.
    std::vector<int> tabs_;
    std::vector<unsigned char> attributes_;
    // The paragraph's text as the layout holds it, shared with the layout the analysis is in.
    QString text_;
    // Room for the layout's analysis and the glyphs it shapes first, kept from key to key: new
    // memory of that size would be cleared by the kernel page by page every time.
    std::vector<void *> memory_;
    // The paragraph whose layout holds that memory or the memory of Qt's the kept glyphs took
    // over, and whether it is gone (told by a marker the paragraph deletes with its layout).
    QTextBlock blockHoldingMemory_;
    std::shared_ptr<bool> blockHoldingMemoryGone_;
    // The layout data lent that memory, until an edit or Qt drops it.
    const void *dataHoldingMemory_ = nullptr;
    std::unique_ptr<KeptGlyphs> glyphs_;
};

} // namespace qtinternals

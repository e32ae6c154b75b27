#pragma once
// The editor's document layout. A paragraph so long that laying it out costs far more than a
// keystroke may take is laid out again after an edit only from a line or two before the edit
// until the line starts fall in step with the old ones; the lines after them move as a whole.
// The paragraph's script items and character analysis are carried over an edit too, analysed
// again only around it (qtinternals::CarriedAnalysis), with word wrap on or off.
// With word wrap off, such a paragraph's glyphs are kept too, and its one line is summed up
// from them (qtinternals::KeptGlyphs).
// Every other change, and every paragraph of the common size, is laid out as the plain-text
// layout always does; so is a huge paragraph at a new width or font.
#include "platform/qtinternals/QtTextAnalysis.h"

#include <QPlainTextDocumentLayout>
#include <QTextBlock>

#include <optional>
#include <tuple>
#include <utility>

class HugeParagraphLayout : public QPlainTextDocumentLayout {
    Q_OBJECT
public:
    explicit HugeParagraphLayout(QTextDocument *document);

    // Paragraphs longer than this many characters are laid out again in part.
    static qsizetype hugeFrom() { return hugeFrom_; }

    // The cursor is in block: a huge one has its analysis copied now, as Qt works it out for the
    // cursor anyway, so that even the first edit in it carries it over. With word wrap off, a
    // line Qt laid out anew (at a new width) has its glyphs kept from there.
    void prepareForEdits(const QTextBlock &block);
    // Lays out, for showing it, a huge paragraph whose one line (word wrap off) was cleared (a
    // new width) or never made: glyphs kept before go first, so that the two are not held at
    // once, and those Qt shapes now are kept at once, so that the next key need not wait for
    // Qt again. Called by the view before it asks where the paragraph lies, which would lay it
    // out without either.
    void layOutForShowing(const QTextBlock &block);

    // An edit, as the document tells it (contentsChange), in two steps the editor takes in this
    // order. First a huge paragraph's analysis is brought up to date over the edit, before the
    // editor, the screen reader or the layout asks for it.
    void carryAnalysis(int from, int removed, int added);
    // Then the paragraphs the edit changed are laid out again, as documentChanged() would; Qt's
    // own call of documentChanged() for this change, which follows, then does nothing.
    void layOutEdit(int from, int removed, int added);

    // Gives up what is kept of a huge paragraph's layout (analysis, glyphs), for a document about
    // to be replaced: hundreds of megabytes for a huge line, not to be held while the next one
    // is built.
    void dropKept() { analysis_.clear(); }

    // As wide as the widest line, the huge one laid out here included.
    QSizeF documentSize() const override;

protected:
    // Qt calls this for every change of the document: right after the document told an edit
    // (contentsChange), and also for changes told to nobody (a fill with the document's signals
    // blocked, a new font or option), which leave no analysis to carry.
    void documentChanged(int from, int removed, int added) override;

private:
    // Tests lower the threshold, so that their paragraphs need not be megabytes long.
    friend class HugeParagraphThreshold;
    static qsizetype hugeFrom_;

    // The paragraph a change lies within, as the plain-text layout tells; invalid for a change
    // across paragraphs or one that adds or removes any.
    QTextBlock blockWithin(int from, int removed, int added) const;
    // Lays out again the paragraphs a change touched.
    void layOutChange(int from, int removed, int added);
    // Lays out again the lines of block that a change at position (within the block) moved;
    // false, changing nothing, where this is not possible.
    bool relayoutAround(const QTextBlock &block, int position, int removed, int added);
    // Whether the lines the block has were laid out for the text before a change at position
    // and can be laid out again in part.
    bool canRelayOutInPart(const QTextBlock &block, int position, int removed, int added) const;
    // Tells the views, as the plain-text layout does, of the block laid out again in part.
    void tellRelaidOut(const QTextBlock &block, int previousLineCount, qreal oldHeight);
    // With word wrap off the carried analysis lays a huge paragraph's one line out from the
    // glyphs it keeps, as it sees the change; this tells the views as the plain-text layout
    // would.
    void finishOneLine(const QTextBlock &block);

    // The paragraphs the plain-text layout knows of, as it counts them.
    int blockCount_ = 1;
    qtinternals::CarriedAnalysis analysis_;
    // Whether a change has been told (carryAnalysis) and not laid out yet: the paragraph's line
    // is still the one before it.
    bool contentsChangeSeen_ = false;
    // The change layOutEdit() laid out, until Qt's own documentChanged() for it.
    std::optional<std::tuple<int, int, int>> editLaidOut_;
    // Whether the change seen was laid out as one line from the kept glyphs.
    bool oneLineLaidOut_ = false;
    // The width of that line with the margins: the plain-text layout knows only the widths of
    // the paragraphs it laid out itself.
    qreal oneLineWidth_ = -1;
    // The width that paragraph had when the plain-text layout last laid it out.
    qreal laidOutWidth_ = -1;
    // The paragraph (number, length) whose analysis could not be copied, not to be tried again
    // on every move of the cursor.
    std::pair<int, int> uncoveredParagraph_{-1, -1};
};

#pragma once
// Counting the lines a plain-text editor displays for each paragraph, with throwaway layouts
// that break the text exactly as the editor's own block layout does, spread over all cores.
// Fonts and text layouts may be used on any thread; no document is touched here.
#include <QFont>
#include <QString>
#include <QTextOption>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

class WordWidthCache;

// What line breaking depends on: the font, the text option and the width available to a line.
struct LineGeometry {
    QFont font;
    QTextOption option;
    qreal lineWidth = 0;

    bool operator==(const LineGeometry &other) const;
};

// The displayed lines of one paragraph.
int displayedLinesOf(const QString &paragraph, const LineGeometry &geometry);

// Where displayed line `line` of a paragraph starts, and its length; length -1 past the last.
struct LineSpan {
    qsizetype start = 0;
    qsizetype length = -1;
};
LineSpan displayedLineOf(const QString &paragraph, const LineGeometry &geometry, int line);

// Counts the paragraphs of a text on the thread pool; begun at construction. Qt's paragraph
// separator U+2029 separates paragraphs too, beside the one given. Paragraphs longer
// than hugeParagraph are left at -1: one layout of such a paragraph cannot be shared out, and
// the editor lays it out for showing anyway.
class ParagraphLineCount {
public:
    ParagraphLineCount(const QString &text, QChar separator, const LineGeometry &geometry,
                       qsizetype hugeParagraph);
    // Reads the text's characters from..to (the positions of some whole paragraphs) as the
    // pieces that follow one another in it; called on the counting threads, several at once.
    using Reader =
        std::function<void(qsizetype from, qsizetype to, std::vector<std::u16string_view> &)>;
    // The text from..to, read where it lies while it is counted: paragraphAfter gives where
    // the first paragraph starts that starts at a position or after it (to, or more, for none),
    // and keeper holds the characters read.
    ParagraphLineCount(qsizetype from, qsizetype to,
                       const std::function<qsizetype(qsizetype)> &paragraphAfter, Reader read,
                       const QString &keeper, QChar separator, const LineGeometry &geometry,
                       qsizetype hugeParagraph);
    // Waits for the pieces being counted; those no thread has begun are left.
    ~ParagraphLineCount();
    ParagraphLineCount(const ParagraphLineCount &) = delete;
    ParagraphLineCount &operator=(const ParagraphLineCount &) = delete;

    // True once every paragraph is counted; waits at most milliseconds for that, counting a
    // piece of the text meanwhile if one is left.
    bool waitFor(int milliseconds);
    // The share of the text counted so far, 0 to 1.
    double progress() const;
    // One count per paragraph, in order; waits for the work to end.
    std::vector<int> take();

private:
    // Whole paragraphs: their text, or where the reader finds it.
    struct Piece {
        std::u16string_view text;
        qsizetype from = 0;
        qsizetype to = 0;
        std::vector<int> counts;
    };
    static qsizetype pieceSizeFor(qsizetype size);
    void start();
    // Counts the next piece not taken yet by a thread; false when none is left.
    bool countNextPiece(WordWidthCache *words);
    void count(Piece &piece, WordWidthCache *words);

    const QString keeper_; // shares the caller's characters; the pieces read them in place
    const qsizetype size_;
    const Reader read_;
    const QChar separator_;
    const LineGeometry geometry_;
    const qsizetype hugeParagraph_;
    std::vector<Piece> pieces_;
    std::atomic<qsizetype> charactersDone_{0};
    std::atomic<std::size_t> nextPiece_{0};
    std::mutex mutex_;
    std::condition_variable finished_;
    std::size_t piecesLeft_ = 0;
    std::size_t tasksLeft_ = 0; // the counting threads' tasks, which end after the last piece
};

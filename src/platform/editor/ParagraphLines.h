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
#include <memory>
#include <mutex>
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

// Counts the paragraphs of a text on the thread pool; begun at construction. Paragraphs longer
// than hugeParagraph are left at -1: one layout of such a paragraph cannot be shared out, and
// the editor lays it out for showing anyway.
class ParagraphLineCount {
public:
    ParagraphLineCount(const QString &text, QChar separator, const LineGeometry &geometry,
                       qsizetype hugeParagraph);
    // Waits for the work still running.
    ~ParagraphLineCount();
    ParagraphLineCount(const ParagraphLineCount &) = delete;
    ParagraphLineCount &operator=(const ParagraphLineCount &) = delete;

    // True once every paragraph is counted; waits at most milliseconds for that.
    bool waitFor(int milliseconds);
    // The share of the text counted so far, 0 to 1.
    double progress() const;
    // One count per paragraph, in order; waits for the work to end.
    std::vector<int> take();

private:
    struct Piece {
        qsizetype begin = 0;
        qsizetype end = 0;
        std::vector<int> counts;
    };
    void count(Piece &piece);

    const QString text_; // shares the caller's characters; the pieces read them in place
    const QChar separator_;
    const LineGeometry geometry_;
    const qsizetype hugeParagraph_;
    const std::shared_ptr<WordWidthCache> words_; // kept while the pieces use it
    std::vector<Piece> pieces_;
    std::atomic<qsizetype> charactersDone_{0};
    std::mutex mutex_;
    std::condition_variable finished_;
    std::size_t piecesLeft_ = 0;
};

#include "platform/editor/BlockLineCount.h"

#include "platform/app/WorkSteps.h"

#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <deque>
#include <memory>

namespace {

// Parts of an eighth of the text, so that a short text too is copied in a few; at most this
// long (8 MB), which still gives every counting thread pieces of its own.
constexpr qint64 kLongestPart = 2 * 1024 * 1024;
constexpr qint64 kShortestPart = 256 * 1024;
// Counted while the next part is copied out: the threads do not wait for the copy.
constexpr std::size_t kPartsAtOnce = 4;

struct Part {
    qint64 characters = 0;
    std::unique_ptr<ParagraphLineCount> count;
};

} // namespace

std::vector<int> countBlocksOnThreads(const QTextDocument &document, int from, int end,
                                      const LineGeometry &geometry, qsizetype hugeParagraph,
                                      WorkSteps *work)
{
    std::vector<int> counts;
    if (from >= end)
        return counts;
    counts.reserve(std::size_t(end - from));
    QTextBlock block = document.findBlockByNumber(from);
    bool more = true; // blocks are left to copy out
    const QTextBlock last = document.findBlockByNumber(end - 1);
    const qint64 characters = last.position() + last.length() - block.position();
    const qint64 partSize = std::clamp(characters / 8, kShortestPart, kLongestPart);
    // The text of the next blocks up to about partSize characters, each but the last ended by a
    // paragraph separator. Read block by block: a cursor placed in the text would lay out the
    // paragraph it is in.
    const auto nextPart = [&] {
        QString text;
        text.reserve(partSize + 1024);
        for (;;) {
            text += block.text();
            more = block != last;
            block = block.next();
            if (!more || text.size() >= partSize)
                break;
            text += QChar::ParagraphSeparator;
        }
        const auto size = qint64(text.size());
        return Part{size, std::make_unique<ParagraphLineCount>(text, QChar::ParagraphSeparator,
                                                               geometry, hugeParagraph)};
    };
    std::deque<Part> parts;
    qint64 counted = 0;
    while (more || !parts.empty()) {
        while (more && parts.size() < kPartsAtOnce)
            parts.push_back(nextPart());
        Part &part = parts.front();
        if (work)
            work->waitFor([&](int milliseconds) { return part.count->waitFor(milliseconds); },
                          [&] {
                              return int(100 *
                                         (double(counted) +
                                          part.count->progress() * double(part.characters)) /
                                         double(std::max<qint64>(1, characters)));
                          });
        const std::vector<int> partCounts = part.count->take();
        counts.insert(counts.end(), partCounts.begin(), partCounts.end());
        counted += part.characters + 1;
        parts.pop_front();
    }
    return counts;
}

#include "platform/editor/WrappedLineCounter.h"

#include "platform/editor/WordWidthCache.h"

#include <QList>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// Qt shapes a paragraph in items of at most this many characters: across their borders the
// advances are no longer those of the words alone.
constexpr qsizetype kLongestItem = 4096;
// Qt's mark for a right bearing not looked up yet.
constexpr Fixed kNotLookedUp = 1;

enum Kind : std::uint8_t { WordCharacter, Space, Tab };

struct Paragraph {
    std::vector<Kind> kinds;
    std::vector<Fixed> advances;
    std::vector<Fixed> rightBearings;
    std::vector<std::uint8_t> breaks;   // a line may break before this character of a word
    std::vector<std::uint8_t> clusters; // a glyph cluster starts at this character of a word
    qsizetype size = 0;
};

struct Line {
    qsizetype next = 0;   // where the next line starts, after the trailing white space
    bool tooWide = false; // its width exceeds the line width: Qt breaks it anywhere instead
};

// One line as QTextLine::setLineWidth fills it (Qt 6), for text of words, spaces and tabs
// only: the pending word and the pending white space are committed together when they fit,
// the right bearing of the last glyph counts only when the line is within the font's least
// right bearing of full, and a line's first piece is always taken.
class LineFiller {
public:
    LineFiller(const Paragraph &paragraph, Fixed width, Fixed minimumRightBearing, Fixed tabStop)
        : p_(paragraph), width_(width), leastBearing_(-minimumRightBearing), tabStop_(tabStop)
    {
    }

    Line fill(qsizetype from, bool anywhere)
    {
        lineLength_ = 0;
        lineWidth_ = 0;
        word_ = spaces_ = 0;
        wordLength_ = spaceLength_ = 0;
        previous_ = -1;
        whiteSpaceLast_ = true;
        qsizetype at = from;
        const qsizetype size = p_.size;
        while (at < size) {
            bearing_ = kNotLookedUp;
            if (p_.kinds[std::size_t(at)] == Tab) {
                whiteSpaceLast_ = true;
                if (full())
                    return finish(from, at);
                const Fixed x = lineWidth_ + word_ + spaces_;
                spaces_ += nextTabStop(x) - x;
                ++spaceLength_;
                ++at;
                if (full())
                    return finish(from, at);
            } else if (p_.kinds[std::size_t(at)] == Space) {
                whiteSpaceLast_ = true;
                while (at < size && p_.kinds[std::size_t(at)] == Space) {
                    spaces_ += p_.advances[std::size_t(at++)];
                    ++spaceLength_;
                }
                if (spaces_ > width_) { // spaces beyond the line are not shown
                    spaces_ = width_;
                    return finish(from, at);
                }
            } else {
                whiteSpaceLast_ = false;
                previous_ = glyphBefore(at);
                do {
                    word_ += p_.advances[std::size_t(at++)];
                    ++wordLength_;
                } while (at < size && p_.kinds[std::size_t(at)] == WordCharacter &&
                         !p_.breaks[std::size_t(at)] &&
                         !(anywhere && p_.clusters[std::size_t(at)]));
                if (newWidth() + leastBearing_ > width_)
                    bearing_ = p_.rightBearings[std::size_t(at - 1)];
                if (full()) {
                    // The bearing that counts is that of the glyph already on the line.
                    if (previous_ >= 0)
                        bearing_ = p_.rightBearings[std::size_t(previous_)];
                    return finish(from, at);
                }
                previous_ = at - 1;
            }
        }
        full();
        return finish(from, at);
    }

private:
    Fixed newWidth() const
    {
        return lineWidth_ + word_ + spaces_ + (bearing_ == kNotLookedUp ? 0 : -bearing_);
    }

    // True when the pending pieces do not fit; otherwise they join the line.
    bool full()
    {
        if (lineLength_ > 0 && newWidth() > width_)
            return true;
        lineLength_ += wordLength_ + spaceLength_;
        lineWidth_ += word_ + spaces_;
        word_ = spaces_ = 0;
        wordLength_ = spaceLength_ = 0;
        return false;
    }

    Line finish(qsizetype from, qsizetype at)
    {
        if (bearing_ == kNotLookedUp && !whiteSpaceLast_)
            bearing_ = p_.rightBearings[std::size_t(at - 1)];
        if (bearing_ != kNotLookedUp)
            lineWidth_ -= bearing_;
        if (lineLength_ == 0) {
            lineLength_ += wordLength_;
            lineWidth_ += word_;
        }
        return {from + lineLength_ + spaceLength_, lineWidth_ > width_};
    }

    // The glyph Qt takes as the one before a word: after a tab, which is shaped apart, it reads
    // the first glyph of the word's own run.
    qsizetype glyphBefore(qsizetype at) const
    {
        if (at == 0)
            return -1;
        return p_.kinds[std::size_t(at - 1)] == Tab ? at : at - 1;
    }

    // As QTextEngine::calculateTabWidth with evenly spaced stops, in its fixed-point rounding.
    Fixed nextTabStop(Fixed x) const
    {
        const Fixed ratio = ((x << 6) + (tabStop_ >> 1)) / tabStop_;
        return ((ratio >> 6) + 1) * tabStop_;
    }

    const Paragraph &p_;
    const Fixed width_;
    const Fixed leastBearing_;
    const Fixed tabStop_;
    qsizetype lineLength_ = 0;
    Fixed lineWidth_ = 0;
    Fixed word_ = 0;
    Fixed spaces_ = 0;
    qsizetype wordLength_ = 0;
    qsizetype spaceLength_ = 0;
    Fixed bearing_ = kNotLookedUp;
    qsizetype previous_ = -1;
    bool whiteSpaceLast_ = true;
};

// What the rules below follow of a text option; anything else is laid out.
bool followsOption(const QTextOption &option, bool hasTabs)
{
    if (option.flags() & ~QTextOption::Flags(QTextOption::SuppressColors))
        return false;
    if (option.textDirection() == Qt::RightToLeft)
        return false;
    if (hasTabs &&
        (!option.tabs().isEmpty() || !(option.alignment() & (Qt::AlignLeft | Qt::AlignRight |
                                                             Qt::AlignHCenter | Qt::AlignJustify))))
        return false;
    return true;
}

WordSide sideAt(const Paragraph &paragraph, qsizetype at)
{
    if (at < 0 || at >= paragraph.size)
        return WordSide::Edge;
    return paragraph.kinds[std::size_t(at)] == Tab ? WordSide::Tab : WordSide::Space;
}

} // namespace

int countWrappedLines(QStringView text, const LineGeometry &geometry, WordWidthCache &words,
                      const QFont &shapingFont)
{
    const qsizetype size = text.size();
    if (size == 0)
        return 1;
    if (size >= kLongestItem)
        return -1;
    thread_local Paragraph paragraph;
    paragraph.size = size;
    paragraph.kinds.resize(std::size_t(size));
    paragraph.advances.resize(std::size_t(size));
    paragraph.rightBearings.resize(std::size_t(size));
    paragraph.breaks.assign(std::size_t(size), 0);
    paragraph.clusters.assign(std::size_t(size), 1);

    bool latin = false;
    bool hasTabs = false;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'\t') {
            paragraph.kinds[std::size_t(i)] = Tab;
            paragraph.advances[std::size_t(i)] = 0;
            paragraph.rightBearings[std::size_t(i)] = 0;
            hasTabs = true;
            continue;
        }
        const int index = words.characterIndex(c);
        if (index < 0)
            return -1;
        latin = latin || words.isLatin(index);
        paragraph.kinds[std::size_t(i)] = c == u' ' ? Space : WordCharacter;
        paragraph.rightBearings[std::size_t(i)] = words.rightBearing(index);
    }
    if (!followsOption(geometry.option, hasTabs))
        return -1;
    const QTextOption::WrapMode mode = geometry.option.wrapMode();
    if (mode == QTextOption::NoWrap || mode == QTextOption::ManualWrap)
        return 1;

    // A space's advance depends on what follows it: another space, a word (kerned with it),
    // or the end of the run Qt shapes.
    for (qsizetype i = 0; i < size; ++i) {
        if (paragraph.kinds[std::size_t(i)] != Space)
            continue;
        const bool runEnds = i + 1 == size || paragraph.kinds[std::size_t(i + 1)] == Tab;
        paragraph.advances[std::size_t(i)] =
            runEnds ? words.spaceAtEnd(latin) : words.spaceBeforeSpace(latin);
    }
    for (qsizetype begin = 0; begin < size;) {
        if (paragraph.kinds[std::size_t(begin)] != WordCharacter) {
            ++begin;
            continue;
        }
        qsizetype end = begin + 1;
        while (end < size && paragraph.kinds[std::size_t(end)] == WordCharacter)
            ++end;
        const MeasuredWord *word =
            words.word(text.sliced(begin, end - begin), sideAt(paragraph, begin - 1),
                       sideAt(paragraph, end), latin, shapingFont);
        if (!word || !word->usable)
            return -1;
        std::copy(word->advances.begin(), word->advances.end(), paragraph.advances.begin() + begin);
        std::copy(word->rightBearings.begin(), word->rightBearings.end(),
                  paragraph.rightBearings.begin() + begin);
        std::fill(paragraph.clusters.begin() + begin + 1, paragraph.clusters.begin() + end, 0);
        for (const std::uint16_t offset : word->clusterStarts)
            paragraph.clusters[std::size_t(begin + offset)] = 1;
        for (const std::uint16_t offset : word->breaks)
            paragraph.breaks[std::size_t(begin + offset)] = 1;
        if (begin > 0 && paragraph.kinds[std::size_t(begin - 1)] == Space)
            paragraph.advances[std::size_t(begin - 1)] = word->spaceBefore;
        begin = end;
    }

    const Fixed tabStop = words.tabStop(geometry.option);
    if (hasTabs && tabStop <= 0)
        return -1;
    // As QTextLine::setLineWidth takes the width: at most Qt's largest, truncated.
    const qreal widest = qreal(INT_MAX / 256);
    const Fixed width = Fixed(int(std::clamp(geometry.lineWidth, -widest, widest) * 64));
    LineFiller filler(paragraph, width, words.minimumRightBearing(), tabStop);
    const bool anywhere = mode == QTextOption::WrapAnywhere;
    int lines = 0;
    for (qsizetype from = 0; from < size; ++lines) {
        Line line = filler.fill(from, anywhere);
        if (line.tooWide && mode == QTextOption::WrapAtWordBoundaryOrAnywhere)
            line = filler.fill(from, true);
        from = line.next;
    }
    return lines;
}

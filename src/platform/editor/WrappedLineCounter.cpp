#include "platform/editor/WrappedLineCounter.h"

#include "platform/editor/WordWidthCache.h"
#include "platform/qtinternals/QtInternals.h"

#include <QFontMetricsF>
#include <QLibraryInfo>
#include <QList>
#include <QTextBoundaryFinder>
#include <QVersionNumber>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace {

constexpr qsizetype kLongestItem = qtinternals::kShapedItemLength;
// Qt's mark for a right bearing not looked up yet.
constexpr Fixed kNotLookedUp = 1;

enum Kind : std::uint8_t { WordCharacter, Space, Tab };

// Qt 6.8 breaks a bold paragraph in lines narrower than its widest glyph one line later than
// these rules from the words' widths do (DejaVu Sans 10 pt at 15.5 px, breaking anywhere); until
// that is understood, such lines are laid out from Qt 6.5 on.
bool outsideCheckedRules(const LineGeometry &geometry)
{
    static const bool laterQt = QLibraryInfo::version() >= QVersionNumber(6, 5);
    if (!laterQt || geometry.font.weight() <= QFont::Normal)
        return false;
    // Asked for every paragraph counted: the widest glyph is looked up once per font a thread
    // counts in.
    thread_local std::optional<std::pair<QFont, qreal>> widest;
    if (!widest || !(widest->first == geometry.font))
        widest.emplace(geometry.font, QFontMetricsF(geometry.font).maxWidth());
    return geometry.lineWidth < widest->second;
}

// The paragraph as the units lines are filled with: its characters, or (where no line breaks
// inside a piece of a word) white space and the pieces of words between their breaks.
struct Paragraph {
    std::vector<Kind> kinds;
    std::vector<Fixed> advances;
    std::vector<Fixed> rightBearings; // of the unit's last glyph
    // Of the glyph Qt takes as the one before a word's unit: after a tab, which is shaped
    // apart, it reads the first glyph of the word's own run.
    std::vector<Fixed> bearingsBefore;
    std::vector<std::uint8_t> breaks;   // a line may break before this unit of a word
    std::vector<std::uint8_t> clusters; // a glyph cluster starts at this unit of a word
    qsizetype size = 0;

    // Room for `units` units, each a cluster of its own and breakable as `breakable` says.
    void makeRoom(std::size_t units, std::uint8_t breakable)
    {
        kinds.resize(units);
        advances.resize(units);
        rightBearings.resize(units);
        bearingsBefore.resize(units);
        breaks.assign(units, breakable);
        clusters.assign(units, 1);
    }
};

struct Line {
    qsizetype next = 0;   // the unit the next line starts with, after the trailing white space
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
                const qsizetype wordStart = at;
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
                    if (wordStart > 0)
                        bearing_ = p_.bearingsBefore[std::size_t(wordStart)];
                    return finish(from, at);
                }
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

namespace {

// A run of characters between spaces and tabs, with its hash for the word cache.
struct WordSpan {
    qsizetype begin = 0;
    qsizetype end = 0;
    std::uint64_t hash = 0;
};

// What both ways of counting find out about a paragraph first, in one reading of it.
struct Survey {
    bool latin = false;
    bool hasTabs = false;
    std::vector<WordSpan> *words = nullptr;
};

// False where a character is one the cache cannot measure.
bool survey(QStringView text, WordWidthCache &words, Survey &found)
{
    thread_local std::vector<WordSpan> spans;
    spans.clear();
    found.words = &spans;
    const std::array<std::int16_t, 256> &classes = words.latin1Classes();
    const char16_t *const characters = text.utf16();
    const qsizetype size = text.size();
    const bool spaceUsable = classes[u' '] >= 0;
    int latin = 0;
    bool inWord = false;
    WordSpan span;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = characters[i];
        if (c == u' ' || c == u'\t') {
            if (c == u'\t')
                found.hasTabs = true;
            else if (!spaceUsable)
                return false;
            if (inWord) {
                span.end = i;
                spans.push_back(span);
                inWord = false;
            }
            continue;
        }
        int index = 0;
        if (c < 0x100) {
            index = classes[c];
        } else {
            index = words.characterIndex(c);
            if (index >= 0 && words.isLatin(index))
                index |= 0x100;
        }
        if (index < 0)
            return false;
        latin |= index;
        if (!inWord) {
            span.begin = i;
            span.hash = WordWidthCache::kHashStart;
            inWord = true;
        }
        span.hash = WordWidthCache::hashStep(span.hash, c);
    }
    if (inWord) {
        span.end = size;
        spans.push_back(span);
    }
    found.latin = latin & 0x100;
    return true;
}

Fixed lineWidthOf(const LineGeometry &geometry)
{
    // As QTextLine::setLineWidth takes the width: at most Qt's largest, truncated.
    const qreal widest = qreal(INT_MAX / 256);
    return Fixed(int(std::clamp(geometry.lineWidth, -widest, widest) * 64));
}

// Whether what a word begins or ends with may take away a break at the white space beside it,
// which these rules take as always there.
bool mayTakeBreakAway(const MeasuredWord &word)
{
    return word.startTakesBreak || word.endTakesBreak || word.startMeetsNeighbour ||
           word.endMeetsNeighbour;
}

// True where Qt's line breaking breaks before every word that follows white space; asked only
// of a paragraph with a word that may take such a break away, for the breaks of the whole.
bool breaksAfterAllWhiteSpace(QStringView text)
{
    const QString paragraph = text.toString();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, paragraph);
    for (qsizetype i = 1; i < text.size(); ++i) {
        const char16_t previous = text[i - 1].unicode();
        const char16_t c = text[i].unicode();
        if ((previous == u' ' || previous == u'\t') && c != u' ' && c != u'\t') {
            finder.setPosition(i);
            if (!finder.isAtBoundary())
                return false;
        }
    }
    return true;
}

// Character by character, which every paragraph allows.
int countByCharacters(QStringView text, const LineGeometry &geometry, WordWidthCache &words,
                      const QFont &shapingFont, const Survey &found)
{
    const qsizetype size = text.size();
    thread_local Paragraph paragraph;
    paragraph.size = size;
    paragraph.makeRoom(std::size_t(size), 0);
    const bool latin = found.latin;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'\t') {
            paragraph.kinds[std::size_t(i)] = Tab;
            paragraph.advances[std::size_t(i)] = 0;
            paragraph.rightBearings[std::size_t(i)] = 0;
            continue;
        }
        paragraph.kinds[std::size_t(i)] = c == u' ' ? Space : WordCharacter;
        paragraph.rightBearings[std::size_t(i)] = words.rightBearing(words.characterIndex(c));
    }
    const QTextOption::WrapMode mode = geometry.option.wrapMode();

    // A space's advance depends on what follows it: another space, a word (kerned with it),
    // or the end of the run Qt shapes.
    for (qsizetype i = 0; i < size; ++i) {
        if (paragraph.kinds[std::size_t(i)] != Space)
            continue;
        const bool runEnds = i + 1 == size || paragraph.kinds[std::size_t(i + 1)] == Tab;
        paragraph.advances[std::size_t(i)] =
            runEnds ? words.spaceAtEnd(latin) : words.spaceBeforeSpace(latin);
    }
    bool doubtful = false;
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
        doubtful = doubtful || mayTakeBreakAway(*word);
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
    if (doubtful && !breaksAfterAllWhiteSpace(text))
        return -1;
    for (qsizetype i = 1; i < size; ++i)
        paragraph.bearingsBefore[std::size_t(i)] =
            paragraph
                .rightBearings[std::size_t(paragraph.kinds[std::size_t(i - 1)] == Tab ? i : i - 1)];

    LineFiller filler(paragraph, lineWidthOf(geometry), words.minimumRightBearing(),
                      words.tabStop(geometry.option));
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

// No line breaks inside a piece of a word unless the word is wider than the line: the lines are
// filled with white space and pieces of words as units, the same steps as with characters at a
// fraction of the cost. kByCharacters where a line is too wide and Qt would break it anywhere.
constexpr int kByCharacters = -2;

// Writes a paragraph's white space and the pieces of its words as units, one after another.
class PieceUnits {
public:
    PieceUnits(QStringView text, WordWidthCache &words, bool latin, Paragraph &units)
        : characters_(text.utf16()), size_(text.size()),
          spaceBearing_(words.rightBearing(words.characterIndex(u' '))),
          spaceBeforeSpace_(words.spaceBeforeSpace(latin)), spaceAtEnd_(words.spaceAtEnd(latin)),
          units_(units)
    {
        // At most one unit per character.
        if (units_.kinds.size() < std::size_t(size_))
            units_.makeRoom(std::size_t(size_), 1);
    }

    // What stands on one side of the word beside character `at`.
    WordSide sideAtCharacter(qsizetype at) const
    {
        if (at < 0 || at >= size_)
            return WordSide::Edge;
        return characters_[at] == u'\t' ? WordSide::Tab : WordSide::Space;
    }

    // The white space from `at` up to `end`; a space before a word is kerned with it.
    void addWhiteSpace(qsizetype at, qsizetype end, const MeasuredWord *word)
    {
        while (at < end) {
            if (characters_[at] == u'\t') {
                add(Tab, 0, 0, 0);
                ++at;
                continue;
            }
            qsizetype last = at;
            while (last + 1 < end && characters_[last + 1] == u' ')
                ++last;
            const Fixed lastAdvance = last + 1 == size_ || characters_[last + 1] == u'\t'
                                          ? spaceAtEnd_
                                          : (word ? word->spaceBefore : spaceBeforeSpace_);
            add(Space, Fixed(last - at) * spaceBeforeSpace_ + lastAdvance, spaceBearing_, 0);
            at = last + 1;
        }
    }

    // The pieces of the word that starts at character `begin`.
    void addWord(qsizetype begin, const MeasuredWord &word)
    {
        Fixed before = begin == 0                        ? 0
                       : characters_[begin - 1] == u'\t' ? Fixed(word.rightBearings.front())
                                                         : spaceBearing_;
        for (const MeasuredWord::Piece &piece : word.pieces) {
            add(WordCharacter, piece.advance, piece.rightBearing, before);
            before = piece.rightBearing;
        }
    }

    void finish() { units_.size = qsizetype(count_); }

private:
    void add(Kind kind, Fixed advance, Fixed bearing, Fixed before)
    {
        units_.kinds[count_] = kind;
        units_.advances[count_] = advance;
        units_.rightBearings[count_] = bearing;
        units_.bearingsBefore[count_] = before;
        ++count_;
    }

    const char16_t *const characters_;
    const qsizetype size_;
    const Fixed spaceBearing_;
    const Fixed spaceBeforeSpace_;
    const Fixed spaceAtEnd_;
    Paragraph &units_;
    std::size_t count_ = 0;
};

// The lines of a paragraph's units, or kByCharacters.
int linesOfPieces(const Paragraph &units, const LineGeometry &geometry, const WordWidthCache &words)
{
    LineFiller filler(units, lineWidthOf(geometry), words.minimumRightBearing(),
                      words.tabStop(geometry.option));
    const bool anywhereWhenTooWide =
        geometry.option.wrapMode() == QTextOption::WrapAtWordBoundaryOrAnywhere;
    int lines = 0;
    for (qsizetype from = 0; from < units.size; ++lines) {
        const Line line = filler.fill(from, false);
        if (line.tooWide && anywhereWhenTooWide)
            return kByCharacters;
        from = line.next;
    }
    return lines;
}

int countByPieces(QStringView text, const LineGeometry &geometry, WordWidthCache &words,
                  const QFont &shapingFont, const Survey &found, bool wait)
{
    const bool latin = found.latin;
    thread_local Paragraph units;
    PieceUnits writer(text, words, latin, units);
    qsizetype at = 0;
    bool doubtful = false;
    for (const WordSpan &span : *found.words) {
        const qsizetype begin = span.begin;
        const qsizetype end = span.end;
        const MeasuredWord *word = words.word(
            text.sliced(begin, end - begin), span.hash, writer.sideAtCharacter(begin - 1),
            writer.sideAtCharacter(end), latin, shapingFont, wait);
        if (word == WordWidthCache::beingMeasured())
            return kWordsBeingMeasured;
        if (!word || !word->usable)
            return -1;
        doubtful = doubtful || mayTakeBreakAway(*word);
        writer.addWhiteSpace(at, begin, word);
        writer.addWord(begin, *word);
        at = end;
    }
    writer.addWhiteSpace(at, text.size(), nullptr);
    writer.finish();
    if (doubtful && !breaksAfterAllWhiteSpace(text))
        return -1;
    return linesOfPieces(units, geometry, words);
}

} // namespace

int countWrappedLines(QStringView text, const LineGeometry &geometry, WordWidthCache &words,
                      const QFont &shapingFont, bool wait)
{
    const qsizetype size = text.size();
    if (size == 0)
        return 1;
    if (size >= kLongestItem || outsideCheckedRules(geometry))
        return -1;
    Survey found;
    if (!survey(text, words, found))
        return -1;
    if (!followsOption(geometry.option, found.hasTabs))
        return -1;
    const QTextOption::WrapMode mode = geometry.option.wrapMode();
    if (mode == QTextOption::NoWrap || mode == QTextOption::ManualWrap)
        return 1;
    if (found.hasTabs && words.tabStop(geometry.option) <= 0)
        return -1;
    if (mode != QTextOption::WrapAnywhere) {
        const int lines = countByPieces(text, geometry, words, shapingFont, found, wait);
        if (lines != kByCharacters)
            return lines;
    }
    return countByCharacters(text, geometry, words, shapingFont, found);
}

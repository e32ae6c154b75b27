#pragma once
// The advances of words as Qt's shaper gives them, measured once per font and kept for every
// later count: a text of many megabytes has only some ten thousand distinct words.
// Any thread may look words up; each measures the words it misses with a font of its own.
#include <QFont>
#include <QString>
#include <QTextOption>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

// Lengths in Qt's 26.6 fixed point, the unit its line breaking adds and compares in.
using Fixed = std::int64_t;

// What stands on one side of a word: a space, a tab, or the start or end of the paragraph.
enum class WordSide : std::uint8_t { Edge, Space, Tab };

// A run of characters between breakable white space, as shaped in its context.
struct MeasuredWord {
    bool usable = false;   // false: glyphs that are not the font's own for the characters
    Fixed spaceBefore = 0; // the advance of a space just before the word (kerned with it)
    // Per character: its glyph cluster's advance on the cluster's first character, 0 on the
    // others (a ligature's), and the right bearing of the cluster's glyph.
    std::vector<std::int32_t> advances;
    std::vector<std::int32_t> rightBearings;
    std::vector<std::uint16_t> clusterStarts; // offsets of the clusters after the first
    std::vector<std::uint16_t> breaks;        // offsets of clusters before which a line may break
    // What the word begins and ends with may take the break at white space beside it away
    // (a comma after a space, an opening bracket before one), alone or with what stands on the
    // other side of the white space (a quotation mark, a closing bracket, a dash).
    bool startTakesBreak = false;
    bool startMeetsNeighbour = false;
    bool endTakesBreak = false;
    bool endMeetsNeighbour = false;
    // The pieces between those breaks, in order: their advance and the right bearing of their
    // last glyph, for filling lines a piece at a time.
    struct Piece {
        Fixed advance = 0;
        Fixed rightBearing = 0;
    };
    std::vector<Piece> pieces;
    // What the word was measured as, for telling it from another with the same hash.
    std::u16string text;
    std::uint8_t context = 0;
    bool ready = false; // measured: until then only the thread measuring it touches it
};

class WordWidthCache {
public:
    // Null for a font whose shaping this cache cannot follow (small capitals and the like).
    static std::shared_ptr<WordWidthCache> forFont(const QFont &font, const QTextOption &option);

    // The index of a character in the tables below, or -1 for one outside Windows-1252's
    // printable set or missing from the font.
    int characterIndex(char16_t character) const
    {
        return character < 0x100 ? latin1Index_[character] : otherIndex(character);
    }
    bool isLatin(int index) const { return latin_[std::size_t(index)]; }
    // The same for the characters below U+0100, with 0x100 added for a Latin letter.
    const std::array<std::int16_t, 256> &latin1Classes() const { return latin1Class_; }
    // The glyph's right bearing as Qt's line breaking uses it: never positive.
    Fixed rightBearing(int index) const { return rightBearings_[std::size_t(index)]; }
    Fixed minimumRightBearing() const { return minimumRightBearing_; }
    Fixed spaceBeforeSpace(bool latin) const { return spaceBeforeSpace_[latin]; }
    Fixed spaceAtEnd(bool latin) const { return spaceAtEnd_[latin]; }
    // The distance between tab stops, as the layout of a paragraph with `option` takes it.
    Fixed tabStop(const QTextOption &option) const;

    // The measured word, or null when the cache is full and the word is not in it.
    // `shapingFont` is the calling thread's own copy of the font.
    const MeasuredWord *word(QStringView text, WordSide before, WordSide after, bool latin,
                             const QFont &shapingFont);
    // The same with the text's hash, taken with hashStep() from kHashStart over its characters
    // while reading them anyway.
    // Without `wait`, beingMeasured() for a word another thread is measuring now.
    const MeasuredWord *word(QStringView text, std::uint64_t textHash, WordSide before,
                             WordSide after, bool latin, const QFont &shapingFont,
                             bool wait = true);
    static const MeasuredWord *beingMeasured();
    static constexpr std::uint64_t kHashStart = 0xCBF29CE484222325ull;
    static std::uint64_t hashStep(std::uint64_t hash, char16_t c)
    {
        return (hash ^ c) * 0x100000001B3ull;
    }

private:
    WordWidthCache(const QFont &font, const QTextOption &option);
    int otherIndex(char16_t character) const;
    MeasuredWord measure(QStringView text, WordSide before, WordSide after, bool latin,
                         const QFont &shapingFont) const;

    struct Key {
        QString text;
        std::uint8_t context = 0;
        bool operator==(const Key &other) const
        {
            return context == other.context && text == other.text;
        }
    };
    struct KeyHash {
        std::size_t operator()(const Key &key) const noexcept;
    };
    // Shards keep the counting threads from queueing on one lock.
    struct Shard {
        std::mutex mutex;
        std::condition_variable measured;
        std::unordered_map<Key, std::unique_ptr<MeasuredWord>, KeyHash> words;
    };
    static constexpr std::size_t kShards = 64;
    const MeasuredWord *sharedWord(Key &key, std::size_t hash, QStringView text, WordSide before,
                                   WordSide after, bool latin, const QFont &shapingFont, bool wait);

    // Never reused, unlike an address: tells a thread's own table which cache it copies.
    const std::uint64_t id_;
    const QFont font_;
    QTextOption measuringOption_;
    std::array<Shard, kShards> shards_;
    std::atomic<std::size_t> size_{0};
    std::vector<Fixed> rightBearings_;
    std::array<bool, 256> latin_{};
    std::array<std::int16_t, 256> latin1Index_{};
    std::array<std::int16_t, 256> latin1Class_{};
    Fixed minimumRightBearing_ = 0;
    Fixed spaceBeforeSpace_[2] = {};
    Fixed spaceAtEnd_[2] = {};
    Fixed dpiScale_ = 64;
};

#pragma once
// A prototype, not used by the editor: the text as Windows-1252 bytes (LF breaks) in blocks of
// about kBlockBytes, each block with the offsets of its line breaks, so that opening costs one
// pass over the bytes and an edit touches one block and the blocks' running totals.
#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class BlockText {
public:
    static constexpr std::size_t kBlockBytes = std::size_t(64) << 10;

    // Reads the file: CR LF and lone CR become LF. Empty on a failure to read.
    static BlockText readFile(const QString &path);

    std::size_t size() const { return blockStart_.empty() ? 0 : blockStart_.back(); }
    std::size_t lineCount() const { return (breakStart_.empty() ? 0 : breakStart_.back()) + 1; }
    // Where line `line` starts, and the line's bytes without its break.
    std::size_t lineStart(std::size_t line) const;
    std::string line(std::size_t line) const;
    // The line the position lies in.
    std::size_t lineOf(std::size_t position) const;

    void insert(std::size_t position, char byte);

private:
    struct Block {
        std::string bytes;
        std::vector<std::uint32_t> breaks; // offsets of its LF bytes, ascending
    };
    void append(std::string_view bytes); // bytes with LF breaks only
    void updateTotals(std::size_t fromBlock);
    std::size_t blockOf(std::size_t position) const;
    // Position of break number `index` (0-based) in the whole text.
    std::size_t breakPosition(std::size_t index) const;

    std::vector<Block> blocks_;
    // Running totals, one more than blocks: bytes and breaks before each block.
    std::vector<std::size_t> blockStart_{0};
    std::vector<std::size_t> breakStart_{0};
};

// The characters of a line's bytes, as the editor would show them.
QString decodeLine(std::string_view bytes);

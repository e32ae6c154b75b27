/*
 * Turns a file's bytes into blocks and finds lines and positions in them by binary search.
 * readFile normalises the line breaks chunk by chunk and hands each chunk to append, which records
 * break offsets and extends two running totals. Lookups bisect those totals for the block, then
 * work with offsets inside it. An insertion changes one block and must refresh the totals before
 * the next lookup.
 */
#include "prototype/BlockText.h"

#include "document/Cp1252.h"

#include <QFile>

#include <algorithm>

#include <fcntl.h>
#include <unistd.h>

BlockText BlockText::readFile(const QString &path)
{
    BlockText text;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    std::string chunk(kBlockBytes, '\0');
    std::string normal;
    normal.reserve(kBlockBytes + 1);
    // Outlives each read, so a CR LF split between two chunks still gives one break: the CR is
    // stored as LF at once and the LF opening the next chunk is dropped.
    bool afterCr = false;
    for (;;) {
        const ssize_t got = ::read(fd, chunk.data(), chunk.size());
        if (got <= 0)
            break;
        normal.clear();
        for (ssize_t i = 0; i < got; ++i) {
            const char byte = chunk[std::size_t(i)];
            if (byte == '\n' && afterCr) {
                afterCr = false;
                continue; // the LF of a CR LF, already given
            }
            afterCr = byte == '\r';
            normal.push_back(afterCr ? '\n' : byte);
        }
        text.append(normal);
    }
    ::close(fd);
    return text;
}

void BlockText::append(std::string_view bytes)
{
    Block block;
    block.bytes.assign(bytes);
    for (std::size_t at = block.bytes.find('\n'); at != std::string::npos;
         at = block.bytes.find('\n', at + 1))
        block.breaks.push_back(std::uint32_t(at));
    blockStart_.push_back(blockStart_.back() + block.bytes.size());
    breakStart_.push_back(breakStart_.back() + block.breaks.size());
    blocks_.push_back(std::move(block));
}

// Entries up to fromBlock must already be right; the later ones are rebuilt, including the one a
// split has added.
void BlockText::updateTotals(std::size_t fromBlock)
{
    blockStart_.resize(blocks_.size() + 1);
    breakStart_.resize(blocks_.size() + 1);
    for (std::size_t b = fromBlock; b < blocks_.size(); ++b) {
        blockStart_[b + 1] = blockStart_[b] + blocks_[b].bytes.size();
        breakStart_[b + 1] = breakStart_[b] + blocks_[b].breaks.size();
    }
}

// The final total stays out of the search, so the end of the text belongs to the last block: with
// starts 0 and 65536 and a size of 70000, positions 65536 and 70000 both give block 1.
std::size_t BlockText::blockOf(std::size_t position) const
{
    // The last block whose start is at or before the position.
    const auto after = std::upper_bound(blockStart_.begin(), blockStart_.end() - 1, position);
    return std::size_t(std::max<std::ptrdiff_t>(0, after - blockStart_.begin() - 1));
}

// index must be below the number of breaks. Blocks without breaks repeat a total, and upper_bound
// steps past the repeats: with totals 0, 0, 3, break 0 is found in block 1.
std::size_t BlockText::breakPosition(std::size_t index) const
{
    const auto after = std::upper_bound(breakStart_.begin(), breakStart_.end(), index);
    const std::size_t b = std::size_t(after - breakStart_.begin() - 1);
    return blockStart_[b] + blocks_[b].breaks[index - breakStart_[b]];
}

std::size_t BlockText::lineStart(std::size_t line) const
{
    return line == 0 ? 0 : breakPosition(line - 1) + 1;
}

std::string BlockText::line(std::size_t line) const
{
    std::size_t from = lineStart(line);
    const std::size_t to = line + 1 < lineCount() ? breakPosition(line) : size();
    std::string bytes;
    bytes.reserve(to - from);
    while (from < to) {
        const std::size_t b = blockOf(from);
        const std::size_t offset = from - blockStart_[b];
        const std::size_t take = std::min(to - from, blocks_[b].bytes.size() - offset);
        bytes.append(blocks_[b].bytes, offset, take);
        from += take;
    }
    return bytes;
}

std::size_t BlockText::lineOf(std::size_t position) const
{
    if (blocks_.empty())
        return 0;
    const std::size_t b = blockOf(position);
    const auto &breaks = blocks_[b].breaks;
    const auto before =
        std::lower_bound(breaks.begin(), breaks.end(), std::uint32_t(position - blockStart_[b]));
    return breakStart_[b] + std::size_t(before - breaks.begin());
}

void BlockText::insert(std::size_t position, char byte)
{
    if (blocks_.empty())
        blocks_.emplace_back();
    const std::size_t b = std::min(blockOf(position), blocks_.size() - 1);
    Block &block = blocks_[b];
    const auto offset = std::uint32_t(position - blockStart_[b]);
    block.bytes.insert(block.bytes.begin() + offset, byte);
    auto later = std::lower_bound(block.breaks.begin(), block.breaks.end(), offset);
    for (auto at = later; at != block.breaks.end(); ++at)
        ++*at;
    // The later breaks have moved up already, so the new one goes in before them and the order
    // holds.
    if (byte == '\n')
        block.breaks.insert(later, offset);
    if (block.bytes.size() > 2 * kBlockBytes) {
        // Split in two halves, the breaks going with their bytes.
        Block second;
        const std::size_t half = block.bytes.size() / 2;
        second.bytes.assign(block.bytes, half);
        block.bytes.resize(half);
        const auto split =
            std::lower_bound(block.breaks.begin(), block.breaks.end(), std::uint32_t(half));
        for (auto at = split; at != block.breaks.end(); ++at)
            second.breaks.push_back(*at - std::uint32_t(half));
        block.breaks.erase(split, block.breaks.end());
        // This can move the blocks in memory, so the reference to the first half must not be used
        // afterwards.
        blocks_.insert(blocks_.begin() + std::ptrdiff_t(b) + 1, std::move(second));
    }
    updateTotals(b);
}

// One character per byte, so a byte offset in the line is also its character index.
QString decodeLine(std::string_view bytes)
{
    QString text(qsizetype(bytes.size()), Qt::Uninitialized);
    QChar *out = text.data();
    for (const char byte : bytes)
        *out++ = QChar(cp1252::toUnicode(static_cast<unsigned char>(byte)));
    return text;
}

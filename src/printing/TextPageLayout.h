#pragma once
// The printed text page, in device units from the top-left corner of the printable area, each
// position the top-left corner of a character cell: the caption line at (250, 250) and line i
// at (250, 550 + i * h), h being the line's measured height. Lines whose cell does not fit below
// the printable height continue on further pages, each laid out like the first: caption at the
// same place, the page's first line at 550.
#include <cstdint>

namespace printing {

struct DevicePoint {
    std::int64_t x = 0;
    std::int64_t y = 0;
    bool operator==(const DevicePoint &) const = default;
};

inline constexpr DevicePoint kCaptionPosition{250, 250};
inline constexpr std::int64_t kTextLeft = 250;
inline constexpr std::int64_t kFirstLineTop = 550;
inline constexpr int kCaptionPoints = 12;
inline constexpr int kLinePoints = 10;

// How many lines of the given height fit on one page; at least one, so that a page too short
// for even one line still makes progress (its line is cut off at the bottom).
std::int64_t linesPerPage(std::int64_t lineHeight, std::int64_t pageHeight);

struct TextLinePlace {
    std::int64_t page = 0; // 0 for the first page
    DevicePoint topLeft;
    bool operator==(const TextLinePlace &) const = default;
};

// Where line `index` goes. On the first page this is (250, 550 + index * lineHeight).
TextLinePlace placeTextLine(std::int64_t index, std::int64_t lineHeight, std::int64_t pageHeight);

} // namespace printing

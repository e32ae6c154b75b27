/*
 * Converts between UTF-16 text and Windows-1252 bytes, one byte per character. Both directions
 * share one table for 0x80 to 0x9F, which decoding indexes and encoding searches. Encoding
 * alternates between copying a run of characters equal to their own byte and looking up the single
 * character that ended the run. The output buffer is sized for the worst case first and cut to the
 * written length afterwards.
 */
#include "document/Cp1252.h"

#include <iterator>

#include "document/Cp1252Packing.h"

namespace cp1252 {
namespace detail {

// 0x80..0x9F; the undefined bytes keep their own value.
const char16_t kHighControls[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

} // namespace detail

using detail::kHighControls;

bool fromUnicode(char16_t ch, unsigned char &byte)
{
    if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF)) {
        byte = static_cast<unsigned char>(ch);
        return true;
    }
    // The index is the byte's offset from 0x80: U+20AC at index 0 gives 0x80, U+0178 at index 31
    // gives 0x9F.
    for (std::size_t i = 0; i < std::size(kHighControls); ++i) {
        if (kHighControls[i] == ch) {
            byte = static_cast<unsigned char>(0x80 + i);
            return true;
        }
    }
    return false;
}

std::u16string decode(std::string_view bytes)
{
    std::u16string text;
    text.resize(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i)
        text[i] = toUnicode(static_cast<unsigned char>(bytes[i]));
    return text;
}

std::string encode(std::u16string_view text, char replacement)
{
    std::string bytes;
    bytes.resize(text.size());
    // Shorter than the text only when it holds surrogate pairs, two characters that yield one
    // byte.
    bytes.resize(
        static_cast<std::size_t>(encodeInto(text, bytes.data(), replacement) - bytes.data()));
    return bytes;
}

namespace {

bool isOwnByte(char16_t ch)
{
    return ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF);
}

} // namespace

std::size_t copyOwnBytes(std::u16string_view text, char *out)
{
    std::size_t i = 0;
#if defined(__SSE2__)
    // Saving a big file spends most of its time here: sixteen characters at a time. The sixteen
    // bytes fit: out has room for the whole text.
    for (; i + 16 <= text.size(); i += 16)
        if (const std::size_t own = packSixteen(text.data() + i, out + i); own < 16)
            return i + own;
#endif
    // Takes the fewer than sixteen characters the blocks leave over, or the whole text without
    // SSE2.
    while (i < text.size() && isOwnByte(text[i])) {
        out[i] = static_cast<char>(text[i]);
        ++i;
    }
    return i;
}

char *encodeInto(std::u16string_view text, char *out, char replacement)
{
    std::size_t i = 0;
    while (true) {
        // out never advances further than i, so the room left always covers the rest of the text,
        // including bytes a block writes beyond its run.
        const std::size_t copied = copyOwnBytes(text.substr(i), out);
        i += copied;
        out += copied;
        if (i == text.size())
            return out;
        const char16_t ch = text[i];
        unsigned char byte;
        if (fromUnicode(ch, byte)) {
            *out++ = static_cast<char>(byte);
        } else {
            // A character beyond 16 bits comes as a pair of halves: one character, one mark.
            const bool pair = ch >= 0xD800 && ch <= 0xDBFF && i + 1 < text.size() &&
                              text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
            // Skips the pair's first half; the increment below skips the second. An unpaired half
            // gets a mark of its own.
            i += pair ? 1 : 0;
            *out++ = replacement;
        }
        ++i;
    }
}

} // namespace cp1252

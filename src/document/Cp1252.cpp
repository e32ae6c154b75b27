#include "document/Cp1252.h"

#include <iterator>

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
    encodeInto(text, bytes.data(), replacement);
    return bytes;
}

char *encodeInto(std::u16string_view text, char *out, char replacement)
{
    for (const char16_t ch : text) {
        unsigned char byte;
        if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF))
            *out++ = static_cast<char>(ch);
        else
            *out++ = fromUnicode(ch, byte) ? static_cast<char>(byte) : replacement;
    }
    return out;
}

} // namespace cp1252

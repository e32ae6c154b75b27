#pragma once
// Windows-1252, the code page of the document's text: one byte per character.
// The five bytes the code page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the
// C1 control code points of the same value, so every byte survives a round trip.
#include <string>
#include <string_view>

namespace cp1252 {

namespace detail {
extern const char16_t kHighControls[32];
}

inline char16_t toUnicode(unsigned char byte)
{
    return byte >= 0x80 && byte <= 0x9F ? detail::kHighControls[byte - 0x80] : char16_t(byte);
}

// Sets byte and returns true when the code point has a Windows-1252 byte.
bool fromUnicode(char16_t ch, unsigned char &byte);

inline bool representable(char16_t ch)
{
    unsigned char ignored;
    return fromUnicode(ch, ignored);
}

std::u16string decode(std::string_view bytes);

// Characters without a Windows-1252 byte become the replacement.
std::string encode(std::u16string_view text, char replacement = '?');

// Copies the leading characters that are their own byte (U+0000 to U+007F, U+00A0 to U+00FF)
// to out and returns how many there were; the rest need a look at the code page. out has room
// for text.size() bytes, and those after the ones copied may have been written over.
std::size_t copyOwnBytes(std::u16string_view text, char *out);

// encode() into out, which has room for text.size() bytes; returns the end of what was written,
// which is short of that by one byte for each character beyond 16 bits.
char *encodeInto(std::u16string_view text, char *out, char replacement = '?');

} // namespace cp1252

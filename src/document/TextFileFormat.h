#pragma once
// How the editor's text is stored in a file: Windows-1252 bytes, no byte-order mark, CR LF line
// breaks. Reading accepts CR LF, lone LF and lone CR; writing stores the text exactly.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace textformat {

// Turns a file's bytes, piece by piece as they are read, into the characters the editor holds:
// Windows-1252 decoded, every line break (CR LF, lone LF, lone CR) one LF. A CR LF split
// between two pieces is still one break.
class EditorTextDecoder {
public:
    // Writes the characters of bytes to out, which has room for bytes.size() of them, and returns
    // how many it wrote. Stops before a NUL byte: a file with one is no text file.
    std::size_t decode(std::string_view bytes, char16_t *out);
    bool sawNul() const { return sawNul_; }
    std::uint64_t lineBreaks() const { return lineBreaks_; }
    // The length of the editor's text so far, every line break counted as CR LF.
    std::uint64_t textLength() const { return characters_ + lineBreaks_; }

private:
    bool afterCr_ = false;
    bool sawNul_ = false;
    std::uint64_t lineBreaks_ = 0;
    std::uint64_t characters_ = 0;
};

// The bytes of a file for the editor's text, which already has CR LF breaks; no break is added
// after the last line.
inline std::string_view toFileBytes(std::string_view text)
{
    return text;
}

} // namespace textformat

#pragma once
// How the editor's text is stored in a file: Windows-1252 bytes, no byte-order mark, CR LF line
// breaks. Reading accepts CR LF, lone LF and lone CR; writing stores the text exactly.
#include <string>
#include <string_view>

namespace textformat {

// The editor's text for the bytes of a file: every line break becomes CR LF.
std::string fromFileBytes(std::string_view bytes);

// The editor's text never holds NUL, so a file with one is no text file.
bool containsNul(std::string_view bytes);

// The bytes of a file for the editor's text, which already has CR LF breaks; no break is added
// after the last line.
inline std::string_view toFileBytes(std::string_view text)
{
    return text;
}

} // namespace textformat

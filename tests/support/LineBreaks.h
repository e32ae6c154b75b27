#pragma once
// What reading a file gives, stated independently of the program: every CR LF, lone CR and lone
// LF is one break; and the program's decoder driven piece by piece, as a file is read.
#include "document/Cp1252.h"
#include "document/TextFileFormat.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace linebreaks {

// The bytes with every break written as CR LF.
inline std::string normalised(std::string_view bytes)
{
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            continue; // the LF that follows gives the break
        if (bytes[i] == '\r' || bytes[i] == '\n')
            out += "\r\n";
        else
            out += bytes[i];
    }
    return out;
}

struct Decoded {
    std::u16string text; // every break one LF
    bool sawNul = false;
    std::uint64_t textLength = 0;
};

// Decodes bytes in pieces that end at the given offsets (ascending), then the rest.
inline Decoded decodeInPieces(std::string_view bytes, const std::vector<std::size_t> &ends)
{
    textformat::EditorTextDecoder decoder;
    Decoded decoded;
    std::size_t begin = 0;
    std::vector<std::size_t> all = ends;
    all.push_back(bytes.size());
    for (std::size_t end : all) {
        end = std::min(std::max(end, begin), bytes.size());
        std::u16string out(end - begin, u'\0');
        out.resize(decoder.decode(bytes.substr(begin, end - begin), out.data()));
        decoded.text += out;
        begin = end;
        if (decoder.sawNul())
            break;
    }
    decoded.sawNul = decoder.sawNul();
    decoded.textLength = decoder.textLength();
    return decoded;
}

// The decoded text as the editor gives out its bytes: Windows-1252, breaks CR LF.
inline std::string asFileBytes(const std::u16string &text)
{
    std::string out;
    for (char16_t ch : text)
        out += ch == u'\n' ? std::string("\r\n") : cp1252::encode(std::u16string_view(&ch, 1));
    return out;
}

} // namespace linebreaks

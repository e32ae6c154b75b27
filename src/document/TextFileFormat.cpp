#include "document/TextFileFormat.h"

#include "document/Cp1252.h"

namespace textformat {

std::size_t EditorTextDecoder::decode(std::string_view bytes, char16_t *out)
{
    // An empty piece leaves a CR at the end of the last one waiting for its LF.
    if (bytes.empty())
        return 0;
    char16_t *const start = out;
    std::size_t i = 0;
    if (afterCr_ && !bytes.empty() && bytes[0] == '\n')
        i = 1;
    afterCr_ = false;
    for (; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        // Nearly every byte is text: only three below the blank need a look.
        if (byte > '\r' || (byte != '\0' && byte != '\r' && byte != '\n')) {
            *out++ = cp1252::toUnicode(byte);
            continue;
        }
        if (byte == '\0') {
            sawNul_ = true;
            break;
        }
        *out++ = u'\n';
        ++lineBreaks_;
        if (byte == '\r') {
            if (i + 1 == bytes.size())
                afterCr_ = true;
            else if (bytes[i + 1] == '\n')
                ++i;
        }
    }
    const auto written = static_cast<std::size_t>(out - start);
    characters_ += written;
    return written;
}

} // namespace textformat

// Reading a file's bytes into the editor's text and writing that text back, through the
// Windows-1252 codec the editor converts with.
#include "FuzzCheck.h"
#include "document/Cp1252.h"
#include "document/TextFileFormat.h"
#include "support/LineBreaks.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view file(reinterpret_cast<const char *>(data), size);

    // The file read in pieces as the program reads it, cut where the input's first byte says
    // and in the middle: the pieces' ends change nothing.
    std::vector<std::size_t> cuts;
    if (size > 0)
        cuts = {std::min<std::size_t>(data[0], size / 2), size / 2};
    const linebreaks::Decoded read = linebreaks::decodeInPieces(file, cuts);
    const std::size_t nul = file.find('\0');
    FUZZ_REQUIRE(read.sawNul == (nul != std::string_view::npos));
    const std::string text = linebreaks::asFileBytes(read.text);
    FUZZ_REQUIRE(text == linebreaks::normalised(file.substr(0, nul)));
    FUZZ_REQUIRE(read.textLength == text.size());
    FUZZ_REQUIRE(linebreaks::decodeInPieces(file, {}).text == read.text);
    // Reading what was written changes nothing more.
    FUZZ_REQUIRE(linebreaks::decodeInPieces(textformat::toFileBytes(text), cuts).text == read.text);

    // Every byte before a NUL reaches the editor as a character and comes back as the same byte.
    const std::u16string shown = cp1252::decode(text);
    FUZZ_REQUIRE(shown.size() == text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char back = 0;
        FUZZ_REQUIRE(cp1252::fromUnicode(shown[i], back));
        FUZZ_REQUIRE(back == static_cast<unsigned char>(text[i]));
    }
    const std::string written(textformat::toFileBytes(cp1252::encode(shown)));
    FUZZ_REQUIRE(written == linebreaks::normalised(file.substr(0, nul)));

    // The same input read as UTF-16 text: what the code page has keeps its byte, every other
    // character (a pair of halves beyond 16 bits counting as one) becomes one replacement, and
    // nothing is dropped or added.
    std::u16string typed;
    for (std::size_t i = 0; i + 1 < size; i += 2)
        typed += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    const std::string encoded = cp1252::encode(typed, '?');
    const std::u16string decoded = cp1252::decode(encoded);
    std::size_t at = 0;
    for (std::size_t i = 0; i < typed.size(); ++i, ++at) {
        FUZZ_REQUIRE(at < encoded.size());
        const bool pair = typed[i] >= 0xD800 && typed[i] <= 0xDBFF && i + 1 < typed.size() &&
                          typed[i + 1] >= 0xDC00 && typed[i + 1] <= 0xDFFF;
        if (pair)
            ++i;
        if (!pair && cp1252::representable(typed[i]))
            FUZZ_REQUIRE(decoded[at] == typed[i]);
        else
            FUZZ_REQUIRE(encoded[at] == '?');
    }
    FUZZ_REQUIRE(at == encoded.size());
    return 0;
}

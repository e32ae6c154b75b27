// The parts of a path. The first byte picks the delimiter set, the rest is the path.
#include "FuzzCheck.h"
#include "document/PathRules.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

// The size test comes first because the subtraction would wrap around for a text shorter than its
// end. An empty end matches any text, which lets a name without an extension pass.
bool endsWith(std::string_view text, std::string_view end)
{
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    // An odd first byte picks the Windows set, an even one the POSIX set.
    const std::string_view delimiters =
        data[0] % 2 ? pathrules::kWindowsDelimiters : pathrules::kPosixDelimiters;
    const std::string_view path(reinterpret_cast<const char *>(data + 1), size - 1);

    const std::string directory = pathrules::directoryPart(path, delimiters);
    const std::string name = pathrules::namePart(path, delimiters);
    const std::string extension = pathrules::extensionPart(path, delimiters);

    // Nothing is lost or changed at the cut: with "/" as delimiter, "a/b.tar.gz" gives "a/",
    // "b.tar.gz" and ".gz".
    FUZZ_REQUIRE(directory + name == path);
    FUZZ_REQUIRE(name.find_first_of(delimiters) == std::string::npos);
    FUZZ_REQUIRE(directory.empty() || delimiters.find(directory.back()) != std::string::npos);
    FUZZ_REQUIRE(endsWith(name, extension));
    FUZZ_REQUIRE(extension.empty() || extension.front() == '.');
    // The extension runs from the name's last dot.
    FUZZ_REQUIRE(extension.find('.', 1) == std::string::npos);
    FUZZ_REQUIRE(!extension.empty() || name.find('.') == std::string::npos);

    // The subtraction cannot wrap, as the extension was just found to end the name and so the
    // path. "a/b.txt" becomes "a/b", then "a/b.html" in the same directory.
    const std::string stem = std::string(path.substr(0, path.size() - extension.size()));
    FUZZ_REQUIRE(pathrules::extensionPart(stem + ".html", delimiters) == ".html");
    FUZZ_REQUIRE(pathrules::directoryPart(stem + ".html", delimiters) == directory);
    return 0;
}

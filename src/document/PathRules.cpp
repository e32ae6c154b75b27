/*
 * Cuts a path at its last delimiter, so that the directory and name parts joined give back the
 * whole path.
 */
#include "document/PathRules.h"

namespace pathrules {
namespace {

std::size_t extensionStart(std::string_view path, std::string_view delimiters)
{
    std::string dotAndDelimiters(delimiters);
    dotAndDelimiters += '.';
    // Searching for both at once finds whichever comes last: in "a.b/c" that is the slash, so
    // there is no extension and the start lies at the end of the path. A name such as ".profile"
    // is all extension.
    const std::size_t last = path.find_last_of(dotAndDelimiters);
    return last != std::string_view::npos && path[last] == '.' ? last : path.size();
}

} // namespace

std::string directoryPart(std::string_view path, std::string_view delimiters)
{
    const std::size_t last = path.find_last_of(delimiters);
    return last == std::string_view::npos ? std::string() : std::string(path.substr(0, last + 1));
}

std::string namePart(std::string_view path, std::string_view delimiters)
{
    const std::size_t last = path.find_last_of(delimiters);
    return std::string(last == std::string_view::npos ? path : path.substr(last + 1));
}

std::string extensionPart(std::string_view path, std::string_view delimiters)
{
    return std::string(path.substr(extensionStart(path, delimiters)));
}

} // namespace pathrules

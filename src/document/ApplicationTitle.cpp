#include "document/ApplicationTitle.h"

#include <cctype>

std::string applicationTitleFromPath(std::string_view programPath)
{
    const auto slash = programPath.rfind('/');
    std::string_view name =
        slash == std::string_view::npos ? programPath : programPath.substr(slash + 1);
    name = name.substr(0, name.find('.'));
    std::string title(name);
    // Only ASCII letters change case; the bytes of other characters stay as they are.
    for (std::size_t i = 1; i < title.size(); ++i)
        title[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(title[i])));
    return title;
}

std::string failureBoxText(std::string_view message)
{
    std::string text(message);
    // Compared as bytes: the last byte of a UTF-8 umlaut is above 127 as well.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.')
        text += '.';
    return text;
}

// The editor's side of reading and saving: the bytes of a file go into the editor control as
// loading puts them there, and the text it hands back for saving, its length and its line count
// must be those of the file with its line breaks made CR LF.
#include "FuzzCheck.h"
#include "document/TextFileFormat.h"
#include "platform/editor/RichEditControl.h"

#include <QApplication>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

RichEditControl *editor = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication application(*argc, *argv);
    editor = new RichEditControl;
    // Unwrapped, every line of the text is one displayed line.
    editor->setWordWrap(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view file(reinterpret_cast<const char *>(data), size);
    // Reading refuses a file with NUL before the editor sees it.
    if (textformat::containsNul(file))
        return 0;
    const std::string expected = textformat::fromFileBytes(file);

    editor->setText(file);
    FUZZ_REQUIRE(editor->text() == expected);
    FUZZ_REQUIRE(editor->textLength() == static_cast<qint64>(expected.size()));

    std::size_t breaks = 0;
    for (std::size_t at = expected.find("\r\n"); at != std::string::npos;
         at = expected.find("\r\n", at + 2))
        ++breaks;
    const bool lastLineEmpty = expected.empty() || expected.ends_with("\r\n");
    FUZZ_REQUIRE(editor->lineCount() == static_cast<int>(breaks + 1 - (lastLineEmpty ? 1 : 0)));
    return 0;
}

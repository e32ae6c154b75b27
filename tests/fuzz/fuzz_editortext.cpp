// The editor's side of reading and saving: the bytes of a file go into the editor control
// through the open command's own load, and the text it hands back for saving, its length and its
// line count must be those of the file with its line breaks made CR LF. A file with NUL is
// refused and the text stays.
#include "FuzzCheck.h"
#include "platform/app/Failures.h"
#include "platform/commands/FileCommands.h"
#include "platform/editor/RichEditControl.h"
#include "support/LineBreaks.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

RichEditControl *editor = nullptr;
QTemporaryDir *folder = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication application(*argc, *argv);
    editor = new RichEditControl;
    // Unwrapped, every line of the text is one displayed line.
    editor->setWordWrap(false);
    folder = new QTemporaryDir(QStringLiteral("/dev/shm/fuzz_editortext-XXXXXX"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view file(reinterpret_cast<const char *>(data), size);
    const QString path = folder->filePath(QStringLiteral("text.txt"));
    {
        QFile out(path);
        FUZZ_REQUIRE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_REQUIRE(out.write(file.data(), qint64(file.size())) == qint64(file.size()));
    }
    editor->setText("vorher");
    if (file.find('\0') != std::string_view::npos) {
        bool refused = false;
        try {
            loadEditorFile(*editor, path);
        } catch (const FileOpenFailure &) {
            refused = true;
        }
        FUZZ_REQUIRE(refused);
        FUZZ_REQUIRE(editor->text() == "vorher");
        return 0;
    }
    const std::string expected = linebreaks::normalised(file);

    loadEditorFile(*editor, path);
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

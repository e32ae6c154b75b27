#include "platform/commands/FileCommands.h"

#include "platform/app/LongWork.h"
#include "platform/editor/RichEditControl.h"
#include "platform/files/TextFileIO.h"

#include <cstddef>
#include <string>

namespace {

// Rough cost, for showing the busy cursor and the progress dialog in time.
constexpr double kSecondsPerCharacterSaved = 4e-9;

} // namespace

void loadEditorFile(RichEditControl &editor, const QString &path)
{
    LongWork work(editor.window(), QStringLiteral("Datei wird geladen …"));
    FileReadProgress reading;
    QString text = work.aside(
        [path, &reading] {
            return readEditorText(
                path, static_cast<std::size_t>(RichEditControl::kMaximumTextLimit), &reading);
        },
        [&] { return int(30 * reading.fraction()); });
    editor.takeDecodedText(std::move(text), &work);
}

void saveEditorFile(const RichEditControl &editor, QString path)
{
    LongWork work(editor.window(), QStringLiteral("Datei wird gespeichert …"));
    work.beforeBlockingStep(double(editor.textLength()) * kSecondsPerCharacterSaved, 0);
    const std::string bytes = editor.text();
    work.aside([path = std::move(path), &bytes] { writeTextFile(path, bytes); }, [] { return 50; });
}

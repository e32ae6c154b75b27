#include "platform/commands/FileCommands.h"

#include "platform/app/Failures.h"
#include "platform/app/LongWork.h"
#include "platform/editor/RichEditControl.h"
#include "platform/files/TextFileIO.h"

#include <cerrno>
#include <cstddef>
#include <new>
#include <string>

namespace {

// Rough cost, for showing the busy cursor and the progress dialog in time.
constexpr double kSecondsPerCharacterSaved = 4e-9;

} // namespace

void loadEditorFile(RichEditControl &editor, const QString &path, FileIdentity *identity)
{
    LongWork work(editor.window(), QStringLiteral("Datei wird geladen …"));
    FileReadProgress reading;
    QString text = work.aside(
        [path, &reading, identity] {
            return readEditorText(path,
                                  static_cast<std::size_t>(RichEditControl::kMaximumTextLimit),
                                  &reading, identity);
        },
        [&] { return int(30 * reading.fraction()); });
    try {
        editor.takeDecodedText(std::move(text), &work);
    } catch (const std::bad_alloc &) {
        // The editor still shows its previous text: the new one did not fit.
        throw FileOpenFailure(openFailureMessage(path, ENOMEM));
    }
}

FileIdentity saveEditorFile(const RichEditControl &editor, QString path)
{
    LongWork work(editor.window(), QStringLiteral("Datei wird gespeichert …"));
    work.beforeBlockingStep(double(editor.textLength()) * kSecondsPerCharacterSaved, 0);
    const std::string bytes = editor.text();
    return work.aside([path = std::move(path), &bytes] { return writeTextFile(path, bytes); },
                      [] { return 50; });
}

#include "platform/commands/FileCommands.h"

#include "platform/app/Failures.h"
#include "platform/app/LongWork.h"
#include "platform/editor/DocumentBytes.h"
#include "platform/editor/RichEditControl.h"
#include "platform/files/SaveBuffers.h"
#include "platform/files/TextFileIO.h"

#include <QElapsedTimer>
#include <QSemaphore>
#include <QTextDocument>
#include <QThreadPool>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <exception>
#include <new>
#include <string>

void loadEditorFile(RichEditControl &editor, const QString &path, FileIdentity *identity)
{
    LongWork work(editor.window(), QStringLiteral("Datei wird geladen …"));
    FileReadProgress reading;
    const auto preparation = editor.prepareForDecodedText();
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
    // The document is read here, where it lives, a buffer at a time while another thread writes
    // the last one; the window is painted in between and takes no input.
    const QTextDocument &document = *editor.document();
    DocumentByteStream stream(document);
    SaveBuffers buffers(documentByteLength(document));
    QSemaphore done;
    FileIdentity saved;
    std::exception_ptr failure;
    QThreadPool::globalInstance()->start([&] {
        try {
            saved = writeTextFile(path, buffers);
        } catch (...) {
            failure = std::current_exception();
        }
        buffers.stopped();
        done.release();
    });
    struct WaitForWriter {
        SaveBuffers &buffers;
        QSemaphore &done;
        bool finished = false;
        ~WaitForWriter()
        {
            if (finished)
                return;
            buffers.abandon();
            done.acquire();
        }
    } writer{buffers, done};
    bool allMade = false;
    // Buffers are made while there is room for them, and the window is painted only as often as
    // the rest of the long work paints it: a short save ends before anything else happens.
    work.waitFor(
        [&](int milliseconds) {
            QElapsedTimer clock;
            clock.start();
            const auto left = [&] { return std::max(0, milliseconds - int(clock.elapsed())); };
            while (!allMade && left() > 0) {
                char *buffer = buffers.emptyBuffer(left());
                if (!buffer)
                    break;
                const std::size_t size = stream.read(buffer, buffers.bufferSize());
                buffers.fill(buffer, size);
                allMade = size == 0;
            }
            return writer.finished = done.tryAcquire(1, allMade ? left() : 0);
        },
        [&] {
            const double bound = double(std::max<std::size_t>(1, buffers.sizeBound()));
            return int(100.0 * double(buffers.bytesTaken()) / bound);
        });
    if (failure)
        std::rethrow_exception(failure);
    return saved;
}

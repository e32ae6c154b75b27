#include "platform/commands/FileCommands.h"

#include "platform/app/Failures.h"
#include "platform/app/LongWork.h"
#include "platform/app/WorkThreads.h"
#include "platform/editor/DocumentBytes.h"
#include "platform/editor/RichEditControl.h"
#include "platform/files/SafeFileSave.h"
#include "platform/files/SaveBuffers.h"
#include "platform/files/TextFileIO.h"

#include <QElapsedTimer>
#include <QSemaphore>
#include <QTextDocument>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <utility>
#include <vector>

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

namespace {

// The bytes are encoded on a few threads while this one walks the document's pieces and
// another writes. The walk is the one part that cannot be shared out: a few encoders keep up
// with it, more would only wait for it.
constexpr int kMostEncoders = 3;
// Below this, starting and feeding the threads costs more than encoding here would.
constexpr std::size_t kEncodedAsideFrom = std::size_t(4) << 20;
constexpr std::size_t kSmallestSaveBuffer = std::size_t(64) << 10;

// The texts of one buffer, encoded on another thread.
struct Batch {
    char *buffer = nullptr;
    std::vector<std::u16string_view> texts;
    std::size_t size = 0;
    QSemaphore encoded;
};

// A question the writer asks from its thread: this thread asks the user between two slices of
// its own work and hands the answer back. Once closed (this thread has stopped waiting), every
// question is answered no, so that the writer never waits for an answer that cannot come. A
// writer that runs on this thread itself asks at once.
class WriterQuestion {
public:
    explicit WriterQuestion(std::function<bool()> askHere)
        : askHere_(std::move(askHere)), home_(std::this_thread::get_id())
    {
    }
    bool ask()
    {
        if (std::this_thread::get_id() == home_)
            return askHere_();
        std::unique_lock<std::mutex> lock(mutex_);
        if (closed_)
            return false;
        pending_ = true;
        answered_.wait(lock, [this] { return !pending_; });
        return answer_;
    }
    bool askHere() const { return askHere_(); }
    bool pending()
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        return pending_;
    }
    void answer(bool yes)
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        answer_ = yes;
        pending_ = false;
        answered_.notify_all();
    }
    void close()
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
        if (pending_) {
            answer_ = false;
            pending_ = false;
            answered_.notify_all();
        }
    }

private:
    std::function<bool()> askHere_;
    std::thread::id home_;
    std::mutex mutex_;
    std::condition_variable answered_;
    bool pending_ = false;
    bool answer_ = false;
    bool closed_ = false;
};

// The bytes made as the writer takes them, on the writer's own thread: where the system gives
// no other thread. The window is not painted meanwhile, but the text is saved.
class StreamedBytes final : public SaveBytes {
public:
    StreamedBytes(DocumentByteStream &stream, std::size_t sizeBound)
        : stream_(stream), sizeBound_(sizeBound), buffer_(new char[kSavePieceSize])
    {
    }
    std::size_t sizeBound() const override { return sizeBound_; }
    std::string_view next() override
    {
        return {buffer_.get(), stream_.read(buffer_.get(), kSavePieceSize)};
    }

private:
    DocumentByteStream &stream_;
    const std::size_t sizeBound_;
    const std::unique_ptr<char[]> buffer_;
};

// How many threads encode the bytes: none where the document is small or gives no texts to
// hand out.
int encoderCount(const DocumentByteStream &stream, std::size_t length)
{
    return stream.readsPieces() && length >= kEncodedAsideFrom
               ? std::clamp(QThread::idealThreadCount() - 1, 1, kMostEncoders)
               : 0;
}

// A small document takes small buffers: what is touched of them stays in memory, and a buffer
// of 1 MB for a few hundred kilobytes would be most of what the save adds.
std::size_t saveBufferSize(std::size_t length)
{
    return std::clamp(length / 8, kSmallestSaveBuffer, kSavePieceSize);
}

// Where the system gives no thread for the writer: the bytes are made as it takes them, and
// it asks the user itself.
std::optional<FileIdentity> saveOnThisThread(const QString &path, DocumentByteStream &stream,
                                             std::size_t length, SaveChecks &checks, LongWork &work,
                                             const std::function<bool()> &overwriteChanged)
{
    if (overwriteChanged)
        checks.overwriteChanged = [&] { return work.pausedFor(overwriteChanged); };
    StreamedBytes bytes(stream, length);
    try {
        return writeTextFile(path, bytes, &checks);
    } catch (const SaveDeclined &) {
        return std::nullopt;
    }
}

// Leaving the save before the writer has finished (something thrown here) stops the writer, so
// that the save changes nothing, and waits for it: it uses what the save holds.
struct WaitForWriter {
    SaveBuffers &buffers;
    QSemaphore &done;
    WriterQuestion &question;
    bool finished = false;
    ~WaitForWriter()
    {
        if (finished)
            return;
        question.close();
        buffers.abandon();
        done.acquire();
    }
};

// The maker's side of the buffers: each is filled with the next bytes of the stream, encoded
// here or, in batches, on the encoding threads and handed over in the order of the bytes.
class BufferMaker {
public:
    BufferMaker(DocumentByteStream &stream, SaveBuffers &buffers, int encoders)
        : stream_(stream), buffers_(buffers), encoders_(encoders),
          batchesAtOnce_(batchesAtOnce(encoders)),
          // A buffer has room for two bytes a character, a line break's CR LF.
          batchCharacters_((buffers.bufferSize() - 16) / 2), encoding_(encoders)
    {
    }

    // How many buffers may be in the making at once.
    static int batchesAtOnce(int encoders) { return encoders + 1; }

    // Makes buffers while left() gives time and there is room for them, until all is made.
    void makeWhile(const std::function<int()> &left);
    bool allMade() const { return allMade_; }

private:
    // Hands the first batch, encoded, to the writer.
    void handOver();
    // Fills the buffer or starts the batch that will; at the end it is kept for the end mark.
    void startBuffer(char *buffer);

    DocumentByteStream &stream_;
    SaveBuffers &buffers_;
    const int encoders_;
    const int batchesAtOnce_;
    const std::size_t batchCharacters_;
    std::deque<std::unique_ptr<Batch>> batches_; // in the order of the bytes
    // Ends before the batches, the buffers and the stream do: its end waits for every batch.
    WorkThreads encoding_;
    char *lastBuffer_ = nullptr; // held for the end, once all is taken
    bool allTaken_ = false;
    bool allMade_ = false;
};

void BufferMaker::makeWhile(const std::function<int()> &left)
{
    while (!allMade_ && left() > 0) {
        if (!batches_.empty() && batches_.front()->encoded.tryAcquire(1, 0)) {
            handOver();
            continue;
        }
        if (allTaken_ && batches_.empty()) {
            buffers_.fill(lastBuffer_, 0);
            allMade_ = true;
            break;
        }
        if (!allTaken_ && int(batches_.size()) < batchesAtOnce_) {
            char *buffer = buffers_.emptyBuffer(batches_.empty() ? left() : 0);
            if (!buffer && batches_.empty())
                break; // the time is up, or the writer has stopped
            if (buffer) {
                startBuffer(buffer);
                continue;
            }
        }
        if (batches_.front()->encoded.tryAcquire(1, left()))
            handOver();
    }
}

void BufferMaker::handOver()
{
    buffers_.fill(batches_.front()->buffer, batches_.front()->size);
    batches_.pop_front();
}

void BufferMaker::startBuffer(char *buffer)
{
    if (encoders_ == 0) {
        const std::size_t size = stream_.read(buffer, buffers_.bufferSize());
        buffers_.fill(buffer, size);
        allMade_ = size == 0;
        return;
    }
    auto batch = std::make_unique<Batch>();
    batch->texts = stream_.takeTexts(batchCharacters_);
    if (batch->texts.empty()) {
        allTaken_ = true;
        lastBuffer_ = buffer;
        return;
    }
    batch->buffer = buffer;
    Batch *given = batch.get();
    const auto encode = [given] {
        given->size = encodeTexts(given->texts, given->buffer);
        given->encoded.release();
    };
    // Without a thread for it, encoded here.
    if (!encoding_.start(encode))
        encode();
    batches_.push_back(std::move(batch));
}

// How much of the save is written, in percent.
int percentWritten(const SaveBuffers &buffers)
{
    const double bound = double(std::max<std::size_t>(1, buffers.sizeBound()));
    return int(100.0 * double(buffers.bytesTaken()) / bound);
}

} // namespace

std::optional<FileIdentity> saveEditorFile(const RichEditControl &editor, QString path,
                                           const FileIdentity &expected,
                                           const std::function<bool()> &overwriteChanged,
                                           const FileIdentity &chosenLeftover)
{
    LongWork work(editor.window(), QStringLiteral("Datei wird gespeichert …"));
    // The document is walked here, where it lives, while other threads encode and write what
    // it gave before; the window is painted in between and takes no input.
    const QTextDocument &document = *editor.document();
    DocumentByteStream stream(document);
    const std::size_t length = documentByteLength(document);
    const int encoders = encoderCount(stream, length);
    SaveBuffers buffers(length, BufferMaker::batchesAtOnce(encoders) + 2, saveBufferSize(length));
    QSemaphore done;
    std::optional<FileIdentity> saved;
    std::exception_ptr failure;
    WriterQuestion question([&] { return work.pausedFor(overwriteChanged); });
    SaveChecks checks;
    checks.expected = expected;
    if (overwriteChanged)
        checks.overwriteChanged = [&question] { return question.ask(); };
    checks.chosenLeftover = chosenLeftover;
    WorkThreads writing(1);
    const bool writerStarted = writing.start([&] {
        try {
            saved = writeTextFile(path, buffers, &checks);
        } catch (const SaveDeclined &) {
            saved.reset();
        } catch (...) {
            failure = std::current_exception();
        }
        buffers.stopped();
        done.release();
    });
    if (!writerStarted)
        return saveOnThisThread(path, stream, length, checks, work, overwriteChanged);
    WaitForWriter writer{buffers, done, question};
    BufferMaker maker(stream, buffers, encoders);
    // One buffer after another, made while there is room for them; the window is painted only
    // as often as the rest of the long work paints it: a short save ends before anything else
    // happens.
    work.waitFor(
        [&](int milliseconds) {
            if (question.pending())
                question.answer(question.askHere());
            QElapsedTimer clock;
            clock.start();
            const auto left = [&] { return std::max(0, milliseconds - int(clock.elapsed())); };
            maker.makeWhile(left);
            return writer.finished = done.tryAcquire(1, maker.allMade() ? left() : 0);
        },
        [&] { return percentWritten(buffers); });
    if (failure)
        std::rethrow_exception(failure);
    return saved;
}

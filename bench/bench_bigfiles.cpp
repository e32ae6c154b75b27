// Big files in the editor beside the toolkit's floor, measured in the same run: opening until
// the counts are shown and until painted, switching word wrap off and on, a new font until a
// keystroke is taken again, saving, a keystroke with word wrap off and on and the peak memory,
// for German prose of 1 MB, 10 MB, 50 MB and 200 MB and for 2 MB and 10 MB in one line; opening
// on two cores; saving in place (a file with a second hard link) at 10 MB and 50 MB, in rounds;
// the peak memory of a process that has opened 1 MB and 10 MB, with the accessibility bridge
// off and on; and how long the process takes to end after "&Beenden" with a 50 MB file.
// Beside them: reading, decoding and counting alone (what no editor goes below), opening beside
// a busy loop on every core, the Open dialog's showing, a check of the floor's font, and a
// prototype of a text model of our own (prototype/) opened at 50 MB.
//
// The floor is a bare QPlainTextEdit of the editor's size and font given the same text with
// setPlainText; for saving it is cp followed by sync. Every measurement runs in a process of its
// own, so that the memory figures are each one's own peak. Opening prose alternates the sides
// over a few rounds and shows the median of the rounds' ratios, on all cores and, from 1 MB, on
// two cores only (taskset -c 0,1).
#include "GermanWords.h"
#include "document/Cp1252.h"
#include "document/TextFileFormat.h"
#include "e2e/support/DesktopSession.h"
#include "platform/app/Application.h"
#include "platform/app/QtFonts.h"
#include "platform/commands/FileCommands.h"
#include "platform/editor/RichEditControl.h"
#include "platform/files/TextFileIO.h"
#include "prototype/BlockTextView.h"
#include "rUziriruz.h"
#include "support/DialogScript.h"

#include <QAbstractItemView>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Windows-1252 prose of about the given size: lines of 60 to 130 characters, CR LF breaks, or
// all of it in one line.
std::string germanText(std::size_t bytes, bool oneLine)
{
    std::mt19937 random(static_cast<unsigned>(bytes));
    std::uniform_int_distribution<std::size_t> word(0, std::size(kWords) - 1);
    std::uniform_int_distribution<int> lineLength(60, 130);
    std::u16string text;
    text.reserve(bytes + 200);
    while (text.size() < bytes) {
        const std::size_t lineStart = text.size();
        const auto wanted = static_cast<std::size_t>(lineLength(random));
        while (text.size() - lineStart < wanted) {
            if (text.size() > lineStart)
                text += u' ';
            text += kWords[word(random)];
        }
        text += oneLine ? u"; " : u"\r\n";
    }
    return cp1252::encode(text);
}

// A folder of the bench's own name: the editor, started in the children, removes empty folders
// in the temporary folder that are named as its own runs' folders.
QString benchFolderTemplate()
{
    return QDir::tempPath() + QStringLiteral("/bench_bigfiles-XXXXXX");
}

double now()
{
    timespec time{};
    ::clock_gettime(CLOCK_MONOTONIC, &time);
    return double(time.tv_sec) + double(time.tv_nsec) / 1e9;
}

// Kilobytes of /proc/self/status's field, such as VmRSS or VmHWM.
double memoryField(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine())
        if (line.startsWith(field))
            return line.mid(int(std::strlen(field)) + 1).trimmed().split(' ').value(0).toDouble();
    return 0;
}

// Starts the peak (VmHWM) anew from the present size, which it returns in kilobytes.
double resetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
    return memoryField("VmRSS:");
}

template <typename Work> double seconds(Work work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    QCoreApplication::processEvents();
    return double(timer.nsecsElapsed()) / 1e9;
}

// The mean time of keystrokes in the middle of the text, every twentieth a backspace, each with
// the painting that follows it. Keystrokes differ widely (some rewrap or scroll), so that the
// median of a few hundred jumped between runs; the mean of many does not.
double keystroke(QPlainTextEdit *editor, int count)
{
    QTextCursor cursor = editor->textCursor();
    cursor.setPosition(editor->document()->characterCount() / 2);
    editor->setTextCursor(cursor);
    editor->setFocus();
    QCoreApplication::processEvents();
    // The text in the middle painted before the first key: its first painting there (new
    // glyphs to draw) is not the key's.
    editor->viewport()->repaint();
    QCoreApplication::processEvents();
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i) {
        if (i % 20 == 19)
            QTest::keyClick(editor, Qt::Key_Backspace);
        else
            QTest::keyClick(editor, char('a' + i % 26));
        QCoreApplication::processEvents();
    }
    return count > 0 ? double(timer.nsecsElapsed()) / 1e9 / count : 0;
}

// The editor's font as it starts (floorFontRow checks that the floor lays out in it).
FontDescription floorFont()
{
    FontDescription font;
    font.height = 12;
    return font;
}

// The floor: a bare editor of the editor's size and font. Returns the font's description.
FontDescription prepareFloor(QPlainTextEdit &editor)
{
    editor.resize(465, 393);
    const FontDescription font = floorFont();
    editor.setFont(toQFont(font));
    return font;
}

// One side of one case, in this process; prints "name value" lines.
int measure(const QString &side, const QString &path, int keystrokes, bool openOnly)
{
    // Two new sizes: the second change finds no word measured for it either.
    FontDescription bigger;
    FontDescription biggest;
    const QString saved = path + QStringLiteral(".saved");
    std::map<std::string, double> figures;
    if (side == u"ours") {
        TForm1 form;
        form.show();
        if (!QTest::qWaitForWindowExposed(&form))
            return 2;
        RichEditControl *editor = form.RchEdtText;
        QCoreApplication::processEvents();
        const double empty = memoryField("VmRSS:");
        figures["open"] = seconds([&] { loadEditorFile(*editor, path); });
        figures["painted"] = figures["open"] + seconds([&] { form.repaint(); });
        figures["lines"] = editor->lineCount();
        if (openOnly) {
            std::printf("open %.9g\npainted %.9g\npeak %.9g\n", figures["open"], figures["painted"],
                        memoryField("VmHWM:"));
            return 0;
        }
        figures["off"] = seconds([&] { form.MMAutomatischerZeilenumbruchClick(nullptr); });
        figures["keyoff"] = keystroke(editor, keystrokes);
        figures["on"] = seconds([&] { form.MMAutomatischerZeilenumbruchClick(nullptr); });
        const FontDescription before = editor->editorFont();
        bigger = biggest = before;
        bigger.height = 13;
        biggest.height = 14;
        figures["font"] = seconds([&] { editor->setEditorFont(bigger); });
        editor->setEditorFont(before);
        QCoreApplication::processEvents();
        figures["fonttyped"] = seconds([&] {
            editor->setEditorFont(biggest);
            QTest::keyClick(editor, 'x');
            QCoreApplication::processEvents();
            form.repaint();
        });
        ::sync();
        const double peakBeforeSave = memoryField("VmHWM:");
        const double beforeSave = resetPeakMemory();
        figures["save"] = seconds([&] { saveEditorFile(*editor, saved); });
        figures["savepeak"] = (memoryField("VmHWM:") - beforeSave) * 1024;
        figures["key"] = keystroke(editor, keystrokes);
        figures["memory"] = (std::max(peakBeforeSave, memoryField("VmHWM:")) - empty) * 1024;
    } else {
        QPlainTextEdit editor;
        const FontDescription font = prepareFloor(editor);
        editor.show();
        if (!QTest::qWaitForWindowExposed(&editor))
            return 2;
        QCoreApplication::processEvents();
        const double empty = memoryField("VmRSS:");
        // A bare editor opening a file reads it too: read and decoded as the editor reads its
        // files, the text is given to setPlainText within the same time.
        figures["open"] =
            seconds([&] { editor.setPlainText(readEditorText(path, std::size_t(1) << 31)); });
        figures["painted"] = figures["open"] + seconds([&] { editor.repaint(); });
        if (openOnly) {
            std::printf("open %.9g\npainted %.9g\npeak %.9g\n", figures["open"], figures["painted"],
                        memoryField("VmHWM:"));
            return 0;
        }
        figures["off"] = seconds([&] { editor.setLineWrapMode(QPlainTextEdit::NoWrap); });
        figures["keyoff"] = keystroke(&editor, keystrokes);
        figures["on"] = seconds([&] { editor.setLineWrapMode(QPlainTextEdit::WidgetWidth); });
        bigger = biggest = font;
        bigger.height = 13;
        biggest.height = 14;
        figures["font"] = seconds([&] { editor.setFont(toQFont(bigger)); });
        editor.setFont(toQFont(font));
        QCoreApplication::processEvents();
        figures["fonttyped"] = seconds([&] {
            editor.setFont(toQFont(biggest));
            QTest::keyClick(&editor, 'x');
            QCoreApplication::processEvents();
            editor.repaint();
        });
        ::sync();
        const QString command = QStringLiteral("cp '%1' '%2' && sync").arg(path, saved);
        figures["save"] = seconds([&] {
            if (std::system(command.toLocal8Bit().constData()) != 0)
                std::fprintf(stderr, "cp and sync failed\n");
        });
        figures["key"] = keystroke(&editor, keystrokes);
        figures["memory"] = (memoryField("VmHWM:") - empty) * 1024;
    }
    QFile::remove(saved);
    for (const auto &[name, value] : figures)
        std::printf("%s %.9g\n", name.c_str(), value);
    return 0;
}

// Opens the file through the open command, then chooses "&Beenden"; prints the moment of it.
int quitAfterOpening(const QString &path)
{
    TForm1 form;
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        return 2;
    DialogScript script;
    script.fileDialog(path);
    form.MMOeffnenClick(nullptr);
    QTimer::singleShot(0, [&] {
        std::printf("quit %.9f\n", now());
        std::fflush(stdout);
        form.MMBeenden->trigger();
    });
    QApplication::exec();
    return 0;
}

std::map<std::string, double> runChild(const QStringList &arguments, const QString &program = {},
                                       double *ended = nullptr,
                                       const QProcessEnvironment &environment = {})
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (!environment.isEmpty())
        child.setProcessEnvironment(environment);
    child.start(program.isEmpty() ? QCoreApplication::applicationFilePath() : program, arguments);
    child.waitForFinished(-1);
    if (ended)
        *ended = now();
    std::map<std::string, double> figures;
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 2)
            figures[parts[0].toStdString()] = parts[1].toDouble();
    }
    if (child.exitCode() != 0)
        std::fprintf(stderr, "child %s failed\n", qPrintable(arguments.join(u' ')));
    return figures;
}

// One side's open and painted times from a process of its own, on the cores given (all of them
// when empty).
std::map<std::string, double> openOnce(const QString &side, const QString &path,
                                       const QString &cores)
{
    const QStringList measuring{QStringLiteral("--measure"), side, path, QStringLiteral("0"),
                                QStringLiteral("open")};
    if (cores.isEmpty())
        return runChild(measuring);
    return runChild(
        QStringList{QStringLiteral("-c"), cores, QCoreApplication::applicationFilePath()} +
            measuring,
        QStringLiteral("taskset"));
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

struct Paired {
    double ours = 0;  // median time
    double floor = 0; // median time
    double ratio = 0; // median of the rounds' ratios
    double worst = 0; // the highest round's ratio
};

// Opening, the sides alternated over rounds, each time in a process of its own: a burst of load
// on a shared machine then falls on both sides alike. Per figure ("open", "painted").
std::map<std::string, Paired> openInRounds(const QString &path, int rounds, const QString &cores)
{
    std::map<std::string, std::vector<double>> ours, floor, ratios;
    for (int round = 0; round < rounds; ++round) {
        std::map<std::string, double> a, b;
        if (round % 2 == 0) {
            a = openOnce(QStringLiteral("ours"), path, cores);
            b = openOnce(QStringLiteral("floor"), path, cores);
        } else {
            b = openOnce(QStringLiteral("floor"), path, cores);
            a = openOnce(QStringLiteral("ours"), path, cores);
        }
        for (const char *key : {"open", "painted"}) {
            ours[key].push_back(a[key]);
            floor[key].push_back(b[key]);
            ratios[key].push_back(b[key] > 0 ? a[key] / b[key] : 0.0);
        }
    }
    std::map<std::string, Paired> paired;
    for (const char *key : {"open", "painted"})
        paired[key] = {median(ours[key]), median(floor[key]), median(ratios[key]),
                       *std::max_element(ratios[key].begin(), ratios[key].end())};
    return paired;
}

// Saving in place: the file has a second hard link, so the editor writes it over beside a synced
// backup of its old bytes, against cp of the same bytes onto it (cp too writes an existing file in
// place) followed by sync. One process holds the text opened once; the sides take turns over
// the rounds, each save starting with everything on disk. Prints the medians, the median of the
// rounds' ratios and the worst round's.
int measureInPlaceSave(const QString &path, int rounds)
{
    TForm1 form;
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        return 2;
    RichEditControl *editor = form.RchEdtText;
    loadEditorFile(*editor, path);
    const QString target = path + QStringLiteral(".inplace");
    const QString twin = path + QStringLiteral(".twin");
    QFile::remove(target);
    QFile::remove(twin);
    if (!QFile::copy(path, target) ||
        ::link(QFile::encodeName(target).constData(), QFile::encodeName(twin).constData()) != 0)
        return 2;
    const QString command = QStringLiteral("cp '%1' '%2' && sync").arg(path, target);
    std::vector<double> ours, floor, ratios;
    for (int round = 0; round < rounds; ++round) {
        double a = 0;
        double b = 0;
        const auto editorSide = [&] {
            ::sync();
            a = seconds([&] { saveEditorFile(*editor, target); });
        };
        const auto floorSide = [&] {
            ::sync();
            b = seconds([&] {
                if (std::system(command.toLocal8Bit().constData()) != 0)
                    std::fprintf(stderr, "cp and sync failed\n");
            });
        };
        if (round % 2 == 0) {
            editorSide();
            floorSide();
        } else {
            floorSide();
            editorSide();
        }
        ours.push_back(a);
        floor.push_back(b);
        ratios.push_back(b > 0 ? a / b : 0.0);
    }
    struct stat saved = {};
    struct stat other = {};
    const bool stillLinked = ::stat(QFile::encodeName(target).constData(), &saved) == 0 &&
                             ::stat(QFile::encodeName(twin).constData(), &other) == 0 &&
                             saved.st_ino == other.st_ino;
    QFile::remove(target);
    QFile::remove(twin);
    if (!stillLinked) {
        std::fprintf(stderr, "the in-place save did not keep the hard link\n");
        return 2;
    }
    std::printf("ours %.9g\nfloor %.9g\nratio %.9g\nworst %.9g\n", median(ours), median(floor),
                median(ratios), *std::max_element(ratios.begin(), ratios.end()));
    return 0;
}

// The in-place save's row for the file at path, from a process of its own.
void printInPlaceSave(const char *text, const QString &path, int rounds)
{
    std::map<std::string, double> saved =
        runChild({QStringLiteral("--inplace"), path, QString::number(rounds)});
    std::printf("%-18s %-22s %10.4fs  %10.4fs  %8.2f  worst %.2f of %d\n", text,
                "save in place (cp+sync)", saved["ours"], saved["floor"], saved["ratio"],
                saved["worst"], rounds);
}

// A desktop as a screen reader's user has it: an X server, the session's bus with the
// accessibility bus on it, and a reader on that bus listening for what the text does, as a
// screen reader listens, so that the bridge sends it every change.
class ReaderDesktop {
public:
    bool start()
    {
        if (!runtime_.isValid() || !desktop_.start())
            return false;
        bus_.setProcessEnvironment(environment(false));
        DesktopSession::dieWithParent(bus_);
        bus_.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--session"), QStringLiteral("--nofork"),
                    QStringLiteral("--print-address=1")});
        if (!bus_.waitForStarted(3000))
            return false;
        QElapsedTimer waited;
        waited.start();
        while (!bus_.canReadLine() && waited.elapsed() < 5000)
            bus_.waitForReadyRead(100);
        busAddress_ = QString::fromUtf8(bus_.readLine()).trimmed();
        if (busAddress_.isEmpty())
            return false;
        reader_.setProcessEnvironment(environment(false));
        reader_.setStandardErrorFile(QProcess::nullDevice());
        DesktopSession::dieWithParent(reader_);
        // The reader asks for the accessibility bus, which starts it.
        reader_.start(QStringLiteral("/usr/bin/python3"),
                      {QStringLiteral(QUILLORA_BENCH_FOLDER "/text_listener.py")});
        if (!reader_.waitForStarted(3000))
            return false;
        waited.restart();
        while (!reader_.canReadLine() && waited.elapsed() < 20000 &&
               reader_.state() == QProcess::Running)
            reader_.waitForReadyRead(100);
        return reader_.readLine().startsWith("listening");
    }
    ~ReaderDesktop()
    {
        DesktopSession::stop(reader_);
        DesktopSession::stop(bus_);
    }

    // For a program on this desktop, its accessibility bridge on or off.
    QProcessEnvironment environment(bool bridge) const
    {
        QProcessEnvironment env = desktop_.displayEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
        if (!busAddress_.isEmpty())
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress_);
        env.remove(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"));
        if (bridge)
            env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        return env;
    }

private:
    QTemporaryDir runtime_;
    DesktopSession desktop_;
    QProcess bus_;
    QProcess reader_;
    QString busAddress_;
};

// The peak memory (VmHWM) of a process that has opened the file and painted it, in MB, over
// rounds that alternate the sides, each in a process of its own.
Paired peakAfterOpening(const QString &path, int rounds, const QProcessEnvironment &environment)
{
    std::vector<double> ours, floor, ratios;
    const auto peakOf = [&](const QString &side) {
        return runChild({QStringLiteral("--measure"), side, path, QStringLiteral("0"),
                         QStringLiteral("open")},
                        {}, nullptr, environment)["peak"] /
               1024;
    };
    for (int round = 0; round < rounds; ++round) {
        double a = 0, b = 0;
        if (round % 2 == 0) {
            a = peakOf(QStringLiteral("ours"));
            b = peakOf(QStringLiteral("floor"));
        } else {
            b = peakOf(QStringLiteral("floor"));
            a = peakOf(QStringLiteral("ours"));
        }
        ours.push_back(a);
        floor.push_back(b);
        ratios.push_back(b > 0 ? a / b : 0.0);
    }
    return {median(ours), median(floor), median(ratios),
            *std::max_element(ratios.begin(), ratios.end())};
}

// Peak memory after opening with the accessibility bridge off and on, on a desktop of its own;
// false when there is none.
bool printPeaksAfterOpening(const char *name, const QString &path, int rounds)
{
    ReaderDesktop desktop;
    if (!desktop.start()) {
        std::printf("%-18s no desktop with an accessibility bus: no peak memory rows\n", name);
        return false;
    }
    for (const bool bridge : {false, true}) {
        const Paired p = peakAfterOpening(path, rounds, desktop.environment(bridge));
        std::printf("%-18s %-22s %10.1fMB %10.1fMB %8.2f  worst %.2f of %d\n", name,
                    bridge ? "peak open, a11y on" : "peak open, a11y off", p.ours, p.floor, p.ratio,
                    p.worst, rounds);
    }
    return true;
}

// ---- Read, decode and count only: what no editor can go below ----

// In this process: the file read into memory alone, then read, decoded with the editor's own
// decoder (Windows-1252 to UTF-16, every break one LF) and its breaks counted, on one thread.
int measureReadOnly(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    const qint64 size = QFileInfo(path).size();
    const auto readAll = [&](auto &&take) {
        const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        std::vector<char> chunk(std::size_t(64) << 10);
        for (ssize_t got; (got = ::read(fd, chunk.data(), chunk.size())) > 0;)
            take(std::string_view(chunk.data(), std::size_t(got)));
        ::close(fd);
        return true;
    };
    std::uint64_t breaks = 0;
    const double decoded = seconds([&] {
        QString text(qsizetype(size), Qt::Uninitialized);
        auto *out = reinterpret_cast<char16_t *>(text.data());
        textformat::EditorTextDecoder decoder;
        std::size_t written = 0;
        readAll([&](std::string_view bytes) { written += decoder.decode(bytes, out + written); });
        text.truncate(qsizetype(written));
        breaks = decoder.lineBreaks();
    });
    const double read = seconds([&] {
        std::string bytes(std::size_t(size), '\0');
        const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
        for (std::size_t at = 0; fd >= 0 && at < bytes.size();) {
            const ssize_t got =
                ::read(fd, bytes.data() + at, std::min(std::size_t(64) << 10, bytes.size() - at));
            if (got <= 0)
                break;
            at += std::size_t(got);
        }
        if (fd >= 0)
            ::close(fd);
    });
    std::printf("open %.9g\nread %.9g\nbreaks %llu\n", decoded, read,
                static_cast<unsigned long long>(breaks));
    return 0;
}

// Read + decode + count beside the floor's opening (until setPlainText returned), alternated
// over rounds, each in a process of its own.
void readDecodeCountRow(const char *name, const QString &path, int rounds)
{
    std::vector<double> decoded, read, floor, ratios;
    for (int round = 0; round < rounds; ++round) {
        std::map<std::string, double> a, b;
        const auto limit = [&] { a = runChild({QStringLiteral("--read"), path}); };
        const auto bare = [&] { b = openOnce(QStringLiteral("floor"), path, {}); };
        if (round % 2 == 0) {
            limit();
            bare();
        } else {
            bare();
            limit();
        }
        decoded.push_back(a["open"]);
        read.push_back(a["read"]);
        floor.push_back(b["open"]);
        ratios.push_back(b["open"] > 0 ? a["open"] / b["open"] : 0.0);
    }
    std::printf("%-18s %-22s %10.4fs  %10.4fs  %8.2f  worst %.2f of %d\n", name,
                "read+decode+count", median(decoded), median(floor), median(ratios),
                *std::max_element(ratios.begin(), ratios.end()), rounds);
    std::printf("%-18s %-22s %10.4fs\n", name, "of it reading only", median(read));
}

// ---- Opening beside busy loops ----

// Processes that only spin, one per core given (pinned to it), until the object ends.
class BusyLoops {
public:
    explicit BusyLoops(int cores)
    {
        for (int core = 0; core < cores; ++core) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                cpu_set_t set;
                CPU_ZERO(&set);
                CPU_SET(core, &set);
                ::sched_setaffinity(0, sizeof set, &set);
                volatile unsigned long spin = 0;
                for (;;)
                    spin = spin + 1;
            }
            if (pid > 0)
                loops_.push_back(pid);
        }
    }
    ~BusyLoops()
    {
        for (const pid_t pid : loops_)
            ::kill(pid, SIGKILL);
        for (const pid_t pid : loops_)
            ::waitpid(pid, nullptr, 0);
    }
    BusyLoops(const BusyLoops &) = delete;
    BusyLoops &operator=(const BusyLoops &) = delete;

private:
    std::vector<pid_t> loops_;
};

// Both sides open while a busy loop spins on every core: on all cores, then both on the
// first two (taskset -c 0,1), which spin too. A burst of the machine's other load meets both.
void busyLoopRows(const char *name, const QString &path, int rounds)
{
    const int cores = QThread::idealThreadCount();
    const BusyLoops loops(cores);
    for (const QString &on : {QString(), QStringLiteral("0,1")}) {
        std::map<std::string, Paired> opened = openInRounds(path, rounds, on);
        for (const char *key : {"open", "painted"}) {
            const Paired &p = opened[key];
            const QString label = QStringLiteral("%1, busy%2")
                                      .arg(QLatin1String(key),
                                           on.isEmpty() ? QString() : QStringLiteral(", 2 cores"));
            std::printf("%-18s %-22s %10.4fs  %10.4fs  %8.2f  worst %.2f of %d\n", name,
                        qPrintable(label), p.ours, p.floor, p.ratio, p.worst, rounds);
        }
    }
    std::printf("%-18s %-22s %d busy loops, one per core\n", name, "", cores);
}

// ---- The Open dialog's showing ----

// In this process, in the current folder: the time from the open command (or a bare
// QFileDialog's exec) until the dialog is first painted, and until its list shows the folder's
// entries (folders and *.txt files) painted, for each of `showings` showings, each dialog
// cancelled then. Prints the first showing's times and the median of the others'.
int measureOpenDialog(const QString &side, int showings)
{
    const QDir folder = QDir::current();
    const auto expected = folder.entryList({QStringLiteral("*.txt")}, QDir::Files).size() +
                          folder.entryList(QDir::AllDirs | QDir::NoDotAndDotDot).size();
    QElapsedTimer timer;
    std::vector<double> painted, listed;
    struct PaintWatcher : QObject {
        std::function<void(QFileDialog *)> painted;
        bool eventFilter(QObject *object, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                if (auto *widget = qobject_cast<QWidget *>(object))
                    if (auto *dialog = qobject_cast<QFileDialog *>(widget->window()))
                        painted(dialog);
            return false;
        }
    } watcher;
    bool seen = false;
    watcher.painted = [&](QFileDialog *dialog) {
        if (std::exchange(seen, true))
            return;
        // After the whole window's painting, which runs before the event loop goes on.
        QTimer::singleShot(0, dialog, [&, dialog] {
            painted.push_back(double(timer.nsecsElapsed()) / 1e9);
            // The folder is listed on a thread of the dialog's own: its rows come later.
            auto *poll = new QTimer(dialog);
            QObject::connect(poll, &QTimer::timeout, dialog, [&, dialog, poll] {
                auto *list = dialog->findChild<QAbstractItemView *>(QStringLiteral("listView"));
                if (!list || !list->model() ||
                    list->model()->rowCount(list->rootIndex()) < expected)
                    return;
                poll->stop();
                list->viewport()->repaint();
                listed.push_back(double(timer.nsecsElapsed()) / 1e9);
                dialog->reject();
            });
            poll->start(1);
        });
    };
    qApp->installEventFilter(&watcher);
    const auto show = [&](auto &&showDialog) {
        for (int i = 0; i < showings; ++i) {
            seen = false;
            timer.start();
            showDialog();
            QCoreApplication::processEvents();
        }
    };
    if (side == u"ours") {
        TForm1 form;
        form.show();
        if (!QTest::qWaitForWindowExposed(&form))
            return 2;
        show([&] { form.MMOeffnenClick(nullptr); });
    } else {
        QWidget window;
        window.resize(953, 540);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            return 2;
        show([&] {
            QFileDialog dialog(&window);
            dialog.setOption(QFileDialog::DontUseNativeDialog);
            dialog.setAcceptMode(QFileDialog::AcceptOpen);
            dialog.setFileMode(QFileDialog::AnyFile);
            dialog.setNameFilters(
                {QStringLiteral("Textdatei (*.txt)"), QStringLiteral("HTML-Datei (*.html)")});
            dialog.setDirectory(QDir::currentPath());
            dialog.exec();
        });
    }
    qApp->removeEventFilter(&watcher);
    if (int(listed.size()) != showings)
        return 3;
    std::printf("first %.9g\nlater %.9g\nfirstlisted %.9g\nlaterlisted %.9g\n", painted.front(),
                median(std::vector<double>(painted.begin() + 1, painted.end())), listed.front(),
                median(std::vector<double>(listed.begin() + 1, listed.end())));
    return 0;
}

// The program's "Öffnen" dialog beside a bare QFileDialog in the same (widget) mode, each
// side's showings in a process of its own in the folder given (by default one of 3 folders and
// 30 text files), the sides alternated.
void openDialogRows(QString folder, int rounds, int showings = 6)
{
    QTemporaryDir own(benchFolderTemplate());
    if (folder.isEmpty()) {
        folder = own.path();
        for (int i = 0; i < 3; ++i)
            QDir(folder).mkdir(QStringLiteral("Ordner %1").arg(i + 1));
        for (int i = 0; i < 30; ++i) {
            QFile file(QDir(folder).filePath(QStringLiteral("Brief %1.txt").arg(i + 1)));
            if (file.open(QIODevice::WriteOnly))
                file.write("Sehr geehrte Damen und Herren,\r\n");
        }
    }
    std::map<std::string, std::vector<double>> ours, bare, ratios;
    const auto once = [&](const char *side) {
        QProcess child;
        child.setWorkingDirectory(folder);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--dialog"), QLatin1String(side), QString::number(showings)});
        child.waitForFinished(-1);
        std::map<std::string, double> figures;
        for (const QByteArray &line : child.readAllStandardOutput().split('\n'))
            if (const QList<QByteArray> parts = line.split(' '); parts.size() == 2)
                figures[parts[0].toStdString()] = parts[1].toDouble();
        if (child.exitCode() != 0)
            std::fprintf(stderr, "dialog child %s failed\n", side);
        return figures;
    };
    for (int round = 0; round < rounds; ++round) {
        std::map<std::string, double> a, b;
        if (round % 2 == 0) {
            a = once("ours");
            b = once("bare");
        } else {
            b = once("bare");
            a = once("ours");
        }
        for (const char *key : {"first", "later", "firstlisted", "laterlisted"}) {
            ours[key].push_back(a[key]);
            bare[key].push_back(b[key]);
            ratios[key].push_back(b[key] > 0 ? a[key] / b[key] : 0.0);
        }
    }
    const std::pair<const char *, const char *> rows[] = {{"first", "first, painted"},
                                                          {"firstlisted", "first, list painted"},
                                                          {"later", "later, painted"},
                                                          {"laterlisted", "later, list painted"}};
    for (const auto &[key, label] : rows)
        std::printf("%-18s %-22s %10.4fs  %10.4fs  %8.2f  worst %.2f of %d\n", "Open dialog", label,
                    median(ours[key]), median(bare[key]), median(ratios[key]),
                    *std::max_element(ratios[key].begin(), ratios[key].end()), rounds);
}

// ---- The floor's font ----

// What the text is laid out with: the font as resolved, what it draws with, the wrap mode and
// the width of the text, one line.
QString layoutDescription(QPlainTextEdit &editor)
{
    const QFontInfo drawn(editor.document()->defaultFont());
    return QStringLiteral("%1 %2 px (drawn %3 %4 px), wrap %5, viewport %6")
        .arg(editor.document()->defaultFont().family())
        .arg(editor.document()->defaultFont().pixelSize())
        .arg(drawn.family())
        .arg(drawn.pixelSize())
        .arg(int(editor.wordWrapMode()))
        .arg(editor.viewport()->width());
}

// Whether the floor lays out in the editor's own font, wrap mode and width.
int measureFloorFont()
{
    TForm1 form;
    form.show();
    QPlainTextEdit floor;
    prepareFloor(floor);
    floor.show();
    if (!QTest::qWaitForWindowExposed(&form) || !QTest::qWaitForWindowExposed(&floor))
        return 2;
    const QString ours = layoutDescription(*form.RchEdtText);
    const QString bare = layoutDescription(floor);
    const bool same = ours == bare &&
                      form.RchEdtText->document()->defaultFont() == floor.document()->defaultFont();
    std::printf("editor: %s\nfloor:  %s\n%s\n", qPrintable(ours), qPrintable(bare),
                same ? "the same" : "DIFFERENT");
    return same ? 0 : 1;
}

void floorFontRow()
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--font")});
    child.waitForFinished(-1);
    const QList<QByteArray> lines = child.readAllStandardOutput().trimmed().split('\n');
    for (const QByteArray &line : lines)
        std::printf("floor font check   %s\n", line.constData());
    std::printf("\n");
}

// ---- A text model of our own (a prototype, see docs/next-design.md) ----

// The processor time of all of this process's threads so far.
double cpuSeconds()
{
    timespec time{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &time);
    return double(time.tv_sec) + double(time.tv_nsec) / 1e9;
}

// Letters typed where the cursor is, each with the painting that follows it; the mean time.
double typeLetters(QWidget *target, int count)
{
    target->setFocus();
    QCoreApplication::processEvents();
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i) {
        QTest::keyClick(target, char('a' + i % 26));
        QCoreApplication::processEvents();
    }
    return count > 0 ? double(timer.nsecsElapsed()) / 1e9 / count : 0;
}

void cursorToMiddle(QPlainTextEdit &editor)
{
    QTextCursor cursor = editor.textCursor();
    cursor.setPosition(editor.document()->characterCount() / 2);
    editor.setTextCursor(cursor);
    QCoreApplication::processEvents();
    editor.viewport()->repaint();
}

// One side in this process: opening until painted (and, for the model, until the displayed
// lines are counted on every core), the mean of `keys` letters typed in the middle with their
// painting, and the peak memory of it all.
int measureOwnModel(const QString &side, const QString &path, int keys)
{
    std::map<std::string, double> figures;
    double empty = 0;
    if (side == u"model") {
        BlockTextView view;
        view.resize(465, 393);
        view.setFont(toQFont(floorFont()));
        view.show();
        if (!QTest::qWaitForWindowExposed(&view))
            return 2;
        QCoreApplication::processEvents();
        empty = memoryField("VmRSS:");
        figures["open"] = seconds([&] { view.setText(BlockText::readFile(path)); });
        figures["painted"] = figures["open"] + seconds([&] { view.repaint(); });
        const double cpuBefore = cpuSeconds();
        figures["counted"] = figures["painted"] + seconds([&] { view.countLines(); });
        figures["countcpu"] = cpuSeconds() - cpuBefore;
        figures["lines"] = double(view.displayedLines());
        view.setCursorPosition(view.text().size() / 2);
        view.repaint();
        figures["key"] = typeLetters(&view, keys);
        figures["keylines"] = double(view.displayedLines());
    } else if (side == u"ours") {
        TForm1 form;
        form.show();
        if (!QTest::qWaitForWindowExposed(&form))
            return 2;
        QCoreApplication::processEvents();
        empty = memoryField("VmRSS:");
        const double cpuBefore = cpuSeconds();
        figures["counted"] = seconds([&] { loadEditorFile(*form.RchEdtText, path); });
        figures["opencpu"] = cpuSeconds() - cpuBefore;
        figures["painted"] = figures["counted"] + seconds([&] { form.repaint(); });
        figures["lines"] = form.RchEdtText->lineCount();
        cursorToMiddle(*form.RchEdtText);
        figures["key"] = typeLetters(form.RchEdtText, keys);
        figures["keylines"] = form.RchEdtText->lineCount();
    } else {
        QPlainTextEdit editor;
        prepareFloor(editor);
        editor.show();
        if (!QTest::qWaitForWindowExposed(&editor))
            return 2;
        QCoreApplication::processEvents();
        empty = memoryField("VmRSS:");
        figures["open"] =
            seconds([&] { editor.setPlainText(readEditorText(path, std::size_t(1) << 31)); });
        figures["painted"] = figures["open"] + seconds([&] { editor.repaint(); });
        cursorToMiddle(editor);
        figures["key"] = typeLetters(&editor, keys);
    }
    figures["memory"] = (memoryField("VmHWM:") - empty) * 1024;
    if (side == u"model") {
        // The model's own part of a key: a byte into its block and the index updated.
        BlockText text = BlockText::readFile(path);
        constexpr int kInserts = 2000;
        figures["insert"] = seconds([&] {
                                for (int i = 0; i < kInserts; ++i)
                                    text.insert(text.size() / 2, char('a' + i % 26));
                            }) /
                            kInserts;
    }
    for (const auto &[name, value] : figures)
        std::printf("%s %.9g\n", name.c_str(), value);
    return 0;
}

// The model beside the floor and the editor: the three sides take turns over rounds, each in a
// process of its own; ratios are to the floor, round by round.
void ownModelRows(const char *name, const QString &path, std::size_t bytes, int rounds,
                  int keys = 200)
{
    const char *sides[] = {"model", "floor", "ours"};
    // Per round, per side, per figure.
    using Figures = std::map<std::string, double>;
    std::vector<std::map<std::string, Figures>> got(static_cast<std::size_t>(rounds));
    for (int round = 0; round < rounds; ++round)
        for (int i = 0; i < 3; ++i) {
            const char *side = sides[(round + i) % 3];
            got[std::size_t(round)][side] = runChild(
                {QStringLiteral("--model"), QLatin1String(side), path, QString::number(keys)});
        }
    const auto row = [&](const char *label, const char *side, const char *key, const char *floorKey,
                         double scale, const char *unit) {
        std::vector<double> values, floors, ratios;
        for (auto &round : got) {
            values.push_back(round[side][key]);
            floors.push_back(round["floor"][floorKey]);
            ratios.push_back(floors.back() > 0 ? values.back() / floors.back() : 0.0);
        }
        std::printf("%-18s %-22s %10.4f%-2s %10.4f%-2s %8.2f  worst %.2f of %d\n", name, label,
                    median(values) * scale, unit, median(floors) * scale, unit, median(ratios),
                    *std::max_element(ratios.begin(), ratios.end()), rounds);
    };
    row("model: open, painted", "model", "painted", "painted", 1, "s");
    row("model: lines counted", "model", "counted", "painted", 1, "s");
    row("editor: open, painted", "ours", "painted", "painted", 1, "s");
    row("model: key, painted", "model", "key", "key", 1000, "ms");
    row("editor: key, painted", "ours", "key", "key", 1000, "ms");
    row("model: peak B/byte", "model", "memory", "memory", 1.0 / double(bytes), "");
    row("editor: peak B/byte", "ours", "memory", "memory", 1.0 / double(bytes), "");
    const auto single = [&](const char *label, const char *key, double scale, const char *unit,
                            const char *side = "model") {
        std::vector<double> values;
        for (auto &round : got)
            values.push_back(round[side][key]);
        std::printf("%-18s %-22s %10.4f%s\n", name, label, median(values) * scale, unit);
    };
    single("model: counting, CPU", "countcpu", 1, "s");
    single("editor: opening, CPU", "opencpu", 1, "s", "ours");
    single("model: insert + index", "insert", 1e6, "us");
    auto &last = got.back();
    std::printf("%-18s %-22s %.0f (editor %.0f), after the keys %.0f (editor %.0f)\n", name,
                "model: lines", last["model"]["lines"], last["ours"]["lines"],
                last["model"]["keylines"], last["ours"]["keylines"]);
}

// One of the rows above alone, for a file given or made of that many MB of prose:
// --row read|busy|model|inplace MB [ROUNDS], --row dialog [FOLDER [ROUNDS]], --row font.
int oneRow(const QString &row, const QString &what, int rounds)
{
    if (row == u"font") {
        floorFontRow();
        return 0;
    }
    if (row == u"dialog") {
        openDialogRows(what, std::max(1, rounds));
        return 0;
    }
    QTemporaryDir folder(benchFolderTemplate());
    const std::size_t bytes = std::size_t(what.toInt()) << 20;
    const QString path = folder.filePath(QStringLiteral("prose.txt"));
    QFile file(path);
    const std::string text = germanText(bytes, false);
    if (bytes == 0 || !file.open(QIODevice::WriteOnly) ||
        file.write(text.data(), qint64(text.size())) != qint64(text.size()))
        return 2;
    file.close();
    const QByteArray name = (what + QStringLiteral(" MB")).toLatin1();
    rounds = std::max(1, rounds);
    if (row == u"read")
        readDecodeCountRow(name.constData(), path, rounds);
    else if (row == u"busy")
        busyLoopRows(name.constData(), path, rounds);
    else if (row == u"model")
        ownModelRows(name.constData(), path, bytes, rounds);
    else if (row == u"inplace")
        printInPlaceSave(name.constData(), path, rounds);
    else
        return 2;
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    Application application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.value(1) == u"--measure")
        return measure(arguments.value(2), arguments.value(3), arguments.value(4).toInt(),
                       arguments.value(5) == u"open");
    if (arguments.value(1) == u"--open") {
        // Only the opening rounds of one file: --open FILE ROUNDS [CORES].
        const std::map<std::string, Paired> opened = openInRounds(
            arguments.value(2), std::max(1, arguments.value(3).toInt()), arguments.value(4));
        for (const auto &[name, p] : opened)
            std::printf("%-8s %10.4fs %10.4fs %8.2f  worst %.2f\n", name.c_str(), p.ours, p.floor,
                        p.ratio, p.worst);
        return 0;
    }
    if (arguments.value(1) == u"--quit")
        return quitAfterOpening(arguments.value(2));
    if (arguments.value(1) == u"--inplace")
        // Only the in-place save of one file: --inplace FILE ROUNDS.
        return measureInPlaceSave(arguments.value(2), std::max(1, arguments.value(3).toInt()));
    if (arguments.value(1) == u"--peak")
        // Only the peak memory after opening one file: --peak FILE ROUNDS.
        return printPeaksAfterOpening("", arguments.value(2),
                                      std::max(1, arguments.value(3).toInt()))
                   ? 0
                   : 2;
    if (arguments.value(1) == u"--read")
        return measureReadOnly(arguments.value(2));
    if (arguments.value(1) == u"--dialog")
        return measureOpenDialog(arguments.value(2), arguments.value(3).toInt());
    if (arguments.value(1) == u"--font")
        return measureFloorFont();
    if (arguments.value(1) == u"--model")
        return measureOwnModel(arguments.value(2), arguments.value(3), arguments.value(4).toInt());
    if (arguments.value(1) == u"--row")
        return oneRow(arguments.value(2), arguments.value(3), arguments.value(4).toInt());

    struct Case {
        const char *name;
        std::size_t bytes;
        bool oneLine;
        int keystrokes;
    };
    const Case cases[] = {
        {"10 KB", 10u << 10, false, 2000},         {"1 MB", 1u << 20, false, 2000},
        {"10 MB", 10u << 20, false, 2000},         {"50 MB", 50u << 20, false, 2000},
        {"200 MB", 200u << 20, false, 200},        {"2 MB in one line", 2u << 20, true, 10},
        {"10 MB in one line", 10u << 20, true, 3},
    };
    QTemporaryDir folder(benchFolderTemplate());
    std::printf("%d cores; ratio = editor / floor\n\n", QThread::idealThreadCount());
    std::printf("%-18s %-22s %12s %12s %8s\n", "text", "work", "editor", "floor", "ratio");
    floorFontRow();
    double keyAt10KB = 0;
    double keyAt50MB = 0;
    QString path50;
    for (const Case &c : cases) {
        const QString path = folder.filePath(QString::fromLatin1(c.name).replace(u' ', u'_'));
        {
            QFile file(path);
            const std::string text = germanText(c.bytes, c.oneLine);
            if (!file.open(QIODevice::WriteOnly) ||
                file.write(text.data(), qint64(text.size())) != qint64(text.size()))
                return 2;
        }
        if (c.bytes == 50u << 20)
            path50 = path;
        const QString keys = QString::number(c.keystrokes);
        auto ours = runChild({QStringLiteral("--measure"), QStringLiteral("ours"), path, keys});
        auto floor = runChild({QStringLiteral("--measure"), QStringLiteral("floor"), path, keys});
        const struct {
            const char *key, *label, *unit;
            double scale;
        } rows[] = {
            {"open", "open, counts shown", "s", 1},
            {"painted", "open, until painted", "s", 1},
            {"off", "word wrap off", "s", 1},
            {"on", "word wrap on", "s", 1},
            {"font", "new font, recounted", "s", 1},
            {"fonttyped", "new font, key taken", "s", 1},
            {"save", "save (floor cp+sync)", "s", 1},
            {"savepeak", "save peak MB (ours)", "MB", 1.0 / 1048576},
            {"keyoff", "keystroke, wrap off", "ms", 1000},
            {"key", "keystroke, wrap on", "ms", 1000},
            {"memory", "peak memory B/byte", "", 1.0 / double(c.bytes)},
        };
        // Opening prose is measured in rounds of its own; one line keeps the single figures.
        const int rounds = c.oneLine ? 0 : c.bytes >= 200u << 20 ? 2 : c.bytes >= 50u << 20 ? 3 : 5;
        const auto printPaired = [&](const char *label, const Paired &p) {
            std::printf("%-18s %-22s %10.4fs  %10.4fs  %8.2f  worst %.2f of %d\n", c.name, label,
                        p.ours, p.floor, p.ratio, p.worst, rounds);
        };
        if (rounds > 0) {
            std::map<std::string, Paired> opened = openInRounds(path, rounds, {});
            printPaired("open, counts shown", opened["open"]);
            printPaired("open, until painted", opened["painted"]);
        }
        for (const auto &row : rows) {
            if (rounds > 0 &&
                (row.key == std::string_view("open") || row.key == std::string_view("painted")))
                continue;
            const double a = ours[row.key] * row.scale;
            const double b = floor[row.key] * row.scale;
            std::printf("%-18s %-22s %10.4f%-2s %10.4f%-2s %8.2f\n", c.name, row.label, a, row.unit,
                        b, row.unit, b > 0 ? a / b : 0.0);
        }
        std::printf("%-18s %-22s %12.0f\n", c.name, "lines counted", ours["lines"]);
        if (!c.oneLine && (c.bytes == 1u << 20 || c.bytes == 10u << 20))
            printPeaksAfterOpening(c.name, path, 5);
        if (c.bytes >= 1u << 20 && !c.oneLine) {
            // Both sides on the same two cores.
            std::map<std::string, Paired> opened =
                openInRounds(path, rounds, QStringLiteral("0,1"));
            printPaired("open on 2 cores", opened["open"]);
            printPaired("painted, 2 cores", opened["painted"]);
        }
        if (!c.oneLine && (c.bytes == 10u << 20 || c.bytes == 50u << 20))
            printInPlaceSave(c.name, path, 7);
        if (!c.oneLine && c.bytes >= 1u << 20 && c.bytes <= 50u << 20)
            readDecodeCountRow(c.name, path, rounds);
        if (!c.oneLine && (c.bytes == 1u << 20 || c.bytes == 10u << 20))
            busyLoopRows(c.name, path, rounds);
        if (!c.oneLine && c.bytes == 50u << 20)
            ownModelRows(c.name, path, c.bytes, rounds);
        std::printf("\n");
        if (c.bytes == 10u << 10)
            keyAt10KB = ours["key"];
        if (c.bytes == 50u << 20)
            keyAt50MB = ours["key"];
    }
    std::printf("keystroke 50 MB / 10 KB: %.2f\n", keyAt10KB > 0 ? keyAt50MB / keyAt10KB : 0.0);
    double ended = 0;
    auto quit = runChild({QStringLiteral("--quit"), path50}, {}, &ended);
    std::printf("end of the process after \"&Beenden\" at 50 MB: %.3f s\n", ended - quit["quit"]);
    std::printf("\n");
    openDialogRows({}, 3);
    return 0;
}

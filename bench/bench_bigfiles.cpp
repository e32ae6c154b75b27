// Big files in the editor beside the toolkit's floor, measured in the same run: opening until
// the counts are shown and until painted, switching word wrap off and on, a new font until a
// keystroke is taken again, saving, a keystroke with word wrap off and on and the peak memory,
// for German prose of 1 MB, 10 MB, 50 MB and 200 MB and for 2 MB and 10 MB in one line; opening
// on two cores; the peak memory of a process that has opened 1 MB and 10 MB, with the
// accessibility bridge off and on; and how long the process takes to end after "&Beenden" with
// a 50 MB file.
//
// The floor is a bare QPlainTextEdit of the editor's size and font given the same text with
// setPlainText; for saving it is cp followed by sync. Every measurement runs in a process of its
// own, so that the memory figures are each one's own peak. Opening prose alternates the sides
// over a few rounds and shows the median of the rounds' ratios, on all cores and, from 1 MB, on
// two cores only (taskset -c 0,1).
#include "GermanWords.h"
#include "document/Cp1252.h"
#include "e2e/support/DesktopSession.h"
#include "platform/app/Application.h"
#include "platform/app/QtFonts.h"
#include "platform/commands/FileCommands.h"
#include "platform/editor/RichEditControl.h"
#include "platform/files/TextFileIO.h"
#include "rUziriruz.h"
#include "support/DialogScript.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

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
        editor.resize(465, 393);
        FontDescription font;
        font.height = 12;
        editor.setFont(toQFont(font));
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
    if (arguments.value(1) == u"--peak")
        // Only the peak memory after opening one file: --peak FILE ROUNDS.
        return printPeaksAfterOpening("", arguments.value(2),
                                      std::max(1, arguments.value(3).toInt()))
                   ? 0
                   : 2;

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
    QTemporaryDir folder;
    std::printf("%d cores; ratio = editor / floor\n\n", QThread::idealThreadCount());
    std::printf("%-18s %-22s %12s %12s %8s\n", "text", "work", "editor", "floor", "ratio");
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
    return 0;
}

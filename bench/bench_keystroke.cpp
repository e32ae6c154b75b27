// How long one keystroke in the editor takes, change reaction and status labels included, for
// a small, a large and a very large document. The figures are wall times per key event; the
// ratio between the largest and the smallest document shows whether the cost grows with it.
// Then one line of 2 MB and of 10 MB, word wrap on and off, beside the floor: a bare
// QPlainTextEdit of the editor's size and font given the same text, keys taking turns. Each
// side takes the line in as an open does and paints it (timed), takes the first key where the
// cursor then is, at the start (timed alone), then keys in the middle (their median).
// Arguments: the keys per long line (5), "lines" for the long lines alone, and one row of them
// ("2 MB on", "10 MB off"); QUILLORA_BENCH_NO_FLOOR=1 types into the editor alone, for profiling.
#include "GermanWords.h"
#include "document/Cp1252.h"
#include "platform/app/Application.h"
#include "rUziriruz.h"

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Windows-1252 text of about the given size: lines of 60 to 90 characters, paragraphs of three
// to eight lines with an empty line between them, CR LF line breaks.
std::string germanText(std::size_t bytes, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::size_t> word(0, std::size(kWords) - 1);
    std::uniform_int_distribution<int> lineLength(60, 90);
    std::uniform_int_distribution<int> paragraphLines(3, 8);
    std::u16string text;
    text.reserve(bytes + 100);
    int linesLeft = paragraphLines(random);
    while (text.size() < bytes) {
        const std::size_t lineStart = text.size();
        const std::size_t wanted = static_cast<std::size_t>(lineLength(random));
        bool sentenceStart = true;
        while (text.size() - lineStart < wanted) {
            if (text.size() > lineStart)
                text += u' ';
            std::u16string next = kWords[word(random)];
            if (sentenceStart && next[0] >= u'a' && next[0] <= u'z')
                next[0] = static_cast<char16_t>(next[0] - u'a' + u'A');
            text += next;
            sentenceStart = random() % 7 == 0;
            if (sentenceStart)
                text += u'.';
        }
        text += u"\r\n";
        if (--linesLeft == 0) {
            text += u"\r\n";
            linesLeft = paragraphLines(random);
        }
    }
    return cp1252::encode(text);
}

struct Size {
    const char *name;
    std::size_t bytes;
};

double percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    const double position = fraction * double(values.size() - 1);
    const std::size_t below = static_cast<std::size_t>(position);
    const std::size_t above = std::min(below + 1, values.size() - 1);
    return values[below] + (values[above] - values[below]) * (position - double(below));
}

// The displayed lines counted afresh: every block laid out at the editor's present width.
int displayedLines(const RichEditControl *editor)
{
    const QTextDocument *document = editor->document();
    QAbstractTextDocumentLayout *layout = document->documentLayout();
    int lines = 0;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        layout->blockBoundingRect(block);
        lines += block.layout()->lineCount();
    }
    return document->lastBlock().length() <= 1 ? lines - 1 : lines;
}

// One main window holding a document of one size, and what its keystrokes took.
struct Run {
    Size size{};
    std::unique_ptr<TForm1> form;
    double fillMs = 0;
    qint64 expectedLength = 0;
    std::vector<double> micros;

    RichEditControl *editor() const { return form->RchEdtText; }

    void fill()
    {
        const std::string text = germanText(size.bytes, static_cast<unsigned>(size.bytes));
        QElapsedTimer timer;
        timer.start();
        editor()->setText(text);
        QCoreApplication::processEvents();
        fillMs = double(timer.nsecsElapsed()) / 1e6;
        expectedLength = static_cast<qint64>(text.size());

        QTextCursor cursor = editor()->textCursor();
        cursor.setPosition(editor()->document()->characterCount() / 2);
        editor()->setTextCursor(cursor);
        QCoreApplication::processEvents();
    }

    void keystroke(int i)
    {
        static const char letters[] = "enrisatdhulcgmobwfkzpvjyxq";
        // Every twentieth key takes the last letter back.
        const bool backspace = i % 20 == 19;
        QElapsedTimer timer;
        timer.start();
        if (backspace)
            QTest::keyClick(editor(), Qt::Key_Backspace);
        else
            QTest::keyClick(editor(), letters[i % (sizeof letters - 1)]);
        micros.push_back(double(timer.nsecsElapsed()) / 1e3);
        expectedLength += backspace ? -1 : 1;
    }

    // The status panel shows what the editor holds, and the editor holds what was typed.
    bool consistent() const
    {
        const int reported = editor()->lineCount();
        const bool labels =
            form->LblZeichenanzahl2->text() == QString::number(editor()->textLength()) &&
            form->LblZeilenanzahl2->text() == QString::number(reported);
        const bool length = editor()->textLength() == expectedLength;
        // Counting afresh lays out what the editor has not yet, so it comes last.
        const int counted = displayedLines(editor());
        const bool lines = reported == counted;
        if (!labels || !length || !lines)
            std::printf("  %s: labels show %s characters, %s lines; the editor has %lld "
                        "characters (typed: %lld), %d lines (counted afresh: %d)\n",
                        size.name, qPrintable(form->LblZeichenanzahl2->text()),
                        qPrintable(form->LblZeilenanzahl2->text()),
                        static_cast<long long>(editor()->textLength()),
                        static_cast<long long>(expectedLength), reported, counted);
        return labels && length && lines;
    }
};

// Windows-1252 prose of about the given size in one line.
std::string germanLine(std::size_t bytes)
{
    std::mt19937 random(static_cast<unsigned>(bytes));
    std::uniform_int_distribution<std::size_t> word(0, std::size(kWords) - 1);
    std::u16string text;
    text.reserve(bytes + 100);
    while (text.size() < bytes) {
        text += kWords[word(random)];
        text += random() % 9 == 0 ? u"; " : u" ";
    }
    return cp1252::encode(text);
}

// One key in the middle of the text, every fifth a backspace, with the painting that follows:
// in one huge paragraph the painting lays out again too, so it is part of what the user waits
// for. Milliseconds.
double timedKey(QPlainTextEdit *editor, int i)
{
    editor->activateWindow();
    editor->setFocus();
    // The focus moves when the window system says so: the other editor then paints itself
    // without a cursor, which in one huge paragraph costs it as much as a key. Its own.
    if (!QTest::qWaitFor(
            [editor] { return editor->hasFocus() && editor->window()->isActiveWindow(); }, 5000))
        std::fprintf(stderr, "the editor did not get the focus\n");
    QCoreApplication::processEvents();
    QElapsedTimer timer;
    timer.start();
    if (i % 5 == 4)
        QTest::keyClick(editor, Qt::Key_Backspace);
    else
        QTest::keyClick(editor, char('a' + i % 26));
    QCoreApplication::processEvents();
    return double(timer.nsecsElapsed()) / 1e6;
}

// The process's peak resident memory so far, from /proc/self/status.
double peakMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine())
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    return 0;
}

void putCursorAtTheEnd(QPlainTextEdit *editor)
{
    QTextCursor cursor = editor->textCursor();
    cursor.movePosition(QTextCursor::End);
    editor->setTextCursor(cursor);
    QCoreApplication::processEvents();
}

void putCursorInTheMiddle(QPlainTextEdit *editor)
{
    QTextCursor cursor = editor->textCursor();
    cursor.setPosition(editor->document()->characterCount() / 2);
    editor->setTextCursor(cursor);
    QCoreApplication::processEvents();
}

// The editor in a main window against the floor for one line of the given size; false when the
// editor's count differs from the floor's own layout of the same line at the same width. With
// `beside`, a short paragraph follows the line and the keys go to its end, the line in view.
bool oneLineRow(const Size &size, bool wrap, int keys, bool beside)
{
    const std::string bytes = germanLine(size.bytes);
    TForm1 form;
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        return false;
    RichEditControl *editor = form.RchEdtText;
    if (editor->wordWrap() != wrap)
        editor->setWordWrap(wrap);
    // Taken in as the open command takes a file's decoded text, and painted.
    const std::u16string decoded = cp1252::decode(bytes);
    const QString text =
        QString::fromUtf16(decoded.data(), static_cast<qsizetype>(decoded.size())) +
        (beside ? QStringLiteral("\nkurzer Absatz") : QString());
    QElapsedTimer timer;
    timer.start();
    editor->takeDecodedText(text);
    QCoreApplication::processEvents();
    form.repaint();
    const double openOurs = double(timer.nsecsElapsed()) / 1e6;

    QPlainTextEdit floor;
    floor.setFont(editor->font());
    floor.setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    floor.setWordWrapMode(editor->wordWrapMode());
    floor.resize(editor->size());
    floor.show();
    if (!QTest::qWaitForWindowExposed(&floor))
        return false;
    // For profiling the editor alone.
    const bool withFloor = qEnvironmentVariableIsEmpty("QUILLORA_BENCH_NO_FLOOR");
    timer.start();
    floor.setPlainText(withFloor ? text : QString());
    QCoreApplication::processEvents();
    floor.repaint();
    const double openTheirs = double(timer.nsecsElapsed()) / 1e6;

    // The first key where opening leaves the cursor, at the start, the others in the middle;
    // beside the line, all at the end of the paragraph after it.
    if (beside) {
        putCursorAtTheEnd(editor);
        putCursorAtTheEnd(&floor);
    }
    const double firstOurs = timedKey(editor, 0);
    const double firstTheirs = withFloor ? timedKey(&floor, 0) : 1.0;
    if (!beside) {
        putCursorInTheMiddle(editor);
        putCursorInTheMiddle(&floor);
    }
    std::vector<double> ours, theirs;
    for (int i = 1; i <= keys; ++i) {
        ours.push_back(timedKey(editor, i));
        theirs.push_back(withFloor ? timedKey(&floor, i) : 1.0);
    }
    const int reported = editor->lineCount();
    const QTextBlock line = floor.document()->firstBlock();
    floor.document()->documentLayout()->blockBoundingRect(line);
    const int counted = (wrap ? line.layout()->lineCount() : 1) + (beside ? 1 : 0);
    const bool same = reported == counted &&
                      form.LblZeilenanzahl2->text() == QString::number(reported) &&
                      editor->document()->toPlainText() == floor.document()->toPlainText();
    const double a = percentile(ours, 0.5);
    const double b = percentile(theirs, 0.5);
    std::printf(
        "%-14s %-5s %9.1f %9.1f %7.3f %9.1f %9.1f %7.3f %9.0f %9.0f %7d %7d  %s\n",
        beside ? (std::string(size.name, std::string(size.name).find(" one")) + " + short").c_str()
               : size.name,
        wrap ? "on" : "off", firstOurs, firstTheirs, firstOurs / firstTheirs, a, b, a / b, openOurs,
        openTheirs, reported, counted, same ? "OK" : "MISMATCH");
    return same;
}

} // namespace

int main(int argc, char **argv)
{
    constexpr int kKeystrokes = 200;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    Application application(argc, argv);

    // A second argument "lines" measures only the long lines.
    const bool linesOnly = argc > 2 && std::string(argv[2]) == "lines";
    const Size sizes[] = {{"10 KB", 10u << 10}, {"1 MB", 1u << 20}, {"10 MB", 10u << 20}};
    std::vector<Run> runs;
    for (const Size &size : sizes) {
        if (linesOnly)
            break;
        Run run;
        run.size = size;
        run.form = std::make_unique<TForm1>();
        run.form->show();
        if (!QTest::qWaitForWindowExposed(run.form.get())) {
            std::fprintf(stderr, "the main window was not shown\n");
            return 2;
        }
        if (!run.editor()->wordWrap())
            run.editor()->setWordWrap(true);
        run.fill();
        runs.push_back(std::move(run));
    }

    // The sizes take turns key by key, so that whatever else the machine does falls on all.
    for (int i = 0; i < kKeystrokes; ++i)
        for (Run &run : runs) {
            run.form->activateWindow();
            run.editor()->setFocus();
            QCoreApplication::processEvents();
            run.keystroke(i);
            // Painting and whatever else the event loop has waiting is not the keystroke's.
            QCoreApplication::processEvents();
        }

    std::printf("%-6s %10s %12s %12s %10s  %s\n", "size", "fill ms", "lines shown", "median us",
                "p90 us", "status labels");
    bool allConsistent = true;
    for (const Run &run : runs) {
        const bool ok = run.consistent();
        allConsistent = allConsistent && ok;
        std::printf("%-6s %10.1f %12s %12.1f %10.1f  %s\n", run.size.name, run.fillMs,
                    qPrintable(run.form->LblZeilenanzahl2->text()), percentile(run.micros, 0.5),
                    percentile(run.micros, 0.9), ok ? "OK" : "MISMATCH");
    }
    if (!runs.empty())
        std::printf("median(10 MB) / median(10 KB) = %.2f\n",
                    percentile(runs.back().micros, 0.5) / percentile(runs.front().micros, 0.5));

    // A key in one huge paragraph takes seconds on the floor: a few keys each.
    const int lineKeys = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::printf("\n%-14s %-5s %9s %9s %7s %9s %9s %7s %9s %9s %7s %7s\n", "one line", "wrap",
                "first ms", "floor", "ratio", "median ms", "floor", "ratio", "open ms", "floor",
                "lines", "floor's");
    const Size lines[] = {{"2 MB one line", 2u << 20}, {"10 MB one line", 10u << 20}};
    // A third argument picks the rows whose size and wrap it names ("2 MB on").
    const std::string only = argc > 3 ? argv[3] : "";
    for (const Size &size : lines)
        for (const bool wrap : {true, false})
            if (only.empty() ||
                only == std::string(size.name, std::string(size.name).find(" one")) +
                            (wrap ? " on" : " off"))
                for (const bool beside : {false, true})
                    allConsistent = oneLineRow(size, wrap, lineKeys, beside) && allConsistent;
    std::printf("peak memory of the process (VmHWM): %.0f MB\n", peakMegabytes());
    return allConsistent ? 0 : 1;
}

// "Drucke Text" on a private CUPS scheduler: what lands where on the pages of the job's PDF.
#include "app/ShownForm.h"
#include "platform/app/Application.h"
#include "platform/app/GermanTranslations.h"
#include "platform/print/Printer.h"
#include "print/support/PdfWords.h"
#include "print/support/PrintScript.h"
#include "print/support/PrivateCups.h"

#include <QFontMetrics>
#include <QPrinter>
#include <QProcess>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QtTest>
#include <cmath>
#include <memory>

namespace {

// A line rebuilt from single words. The first word is the first one met in reading order, the last
// word the one farthest right; a line of one word has it in both places.
struct PrintedLine {
    QString firstWord;
    QRectF box; // device units
    QString lastWord;
    QRectF lastBox;
};

} // namespace

// The tests share one scheduler and the measures taken in initTestCase. Most of them set the
// editor's text, run the form's print command through printed() with a scripted dialog, and
// compare the words read back from the job's PDF. Jobs of earlier tests stay in the list, so a
// test recognises its own job by the count before it plus one.
class TextPrintTest : public QObject {
    Q_OBJECT
    std::unique_ptr<PrivateCups> cups;
    // Dots per inch that units() converts with. It fits the queue "Test" only;
    // positionsAreThePrintersPixels switches queues and therefore measures in points and
    // millimetres.
    int resolution = 0;
    // Height of one text row in device pixels, for Arial of 10 points at this resolution.
    int lineHeight = 0;
    int pageHeight = 0;
    int pageWidth = 0;
    // Whole rows that fit between 550 and the lower edge of the page. The data rows and the page
    // breaks the tests expect are derived from it.
    int linesPerPage = 0;

    // PDF points are 72 to the inch: at 300 dots per inch, 60 points become 250 units.
    double units(double points) const { return points * resolution / 72.0; }

    // Prints the editor's text through the command and returns the job's pages as lines.
    QList<QList<PrintedLine>> printed(ShownForm &shown)
    {
        // The baseline has to be read before the command runs, or the new job could already be in
        // it.
        const int before = int(cups->jobs().size());
        DialogScript script;
        PrintScript answers(script);
        // The answer is scripted before the command is dispatched, because the script is checked
        // as soon as dispatch returns.
        answers.printDialog();
        Application::dispatch([&] { shown.form->MMDruckeTextClick(shown.form.get()); });
        // An answer left unused or any box recorded counts as a failed print. The empty result
        // then fails the page check in the calling test, and the warning says why.
        if (!script.done() || !script.boxes.isEmpty()) {
            qWarning() << "print failed:" << script.boxes;
            return {};
        }
        // Exactly one new job is accepted. Any other count, fewer or more, gives an empty result.
        const QList<KeptJob> jobs = cups->waitForJobs(before + 1);
        if (jobs.size() != before + 1)
            return {};
        QList<QList<PrintedLine>> pages;
        for (const PdfPage &page : readPdfWords(jobs.last().document)) {
            QList<PrintedLine> lines;
            for (const PdfWord &word : page.words) {
                const QRectF box(QPointF(units(word.box.left()), units(word.box.top())),
                                 QPointF(units(word.box.right()), units(word.box.bottom())));
                // Words of one line share their top; the reading order may interleave lines.
                const auto same = std::find_if(lines.begin(), lines.end(), [&](const auto &line) {
                    // Two units are about half a point at 300 dots per inch: enough for rounding
                    // in the PDF, far less than the distance between two rows.
                    return std::abs(line.box.top() - box.top()) < 2;
                });
                if (same == lines.end()) {
                    // The first word opens the line and is its last word too until one farther
                    // right turns up.
                    lines.append({word.text, box, word.text, box});
                } else if (box.left() > same->lastBox.left()) {
                    // Replaced only by a word that starts farther right, so the result does not
                    // depend on the order in which the words of a line arrive.
                    same->lastWord = word.text;
                    same->lastBox = box;
                }
            }
            // A page without words is still appended as an empty list, so that an index into the
            // result stays the page number.
            pages.append(lines);
        }
        return pages;
    }

    // The caption line at (250, 250), then each line at 550 + row * h.
    static QStringList rows(const QList<QList<PrintedLine>> &pages, int lineHeight)
    {
        // Pages and rows both count from 0. With a row height of 50, a word on the first page
        // whose top is at 650 gives (650 - 550) / 50 and is listed as "0/2.0 word".
        QStringList found;
        for (qsizetype page = 0; page < pages.size(); ++page)
            for (const PrintedLine &line : pages[page]) {
                // Tenths of a row, so that a line off its place shows.
                const double row = qRound((line.box.top() - 550) / lineHeight * 10) / 10.0 + 0.0;
                // Whatever starts above 500 is taken for a caption, as the text rows begin at 550.
                // Its position is rounded to tens, so 253.4 is still reported as 250.
                if (line.box.top() < 500)
                    found << QStringLiteral("%1 caption %2 at %3,%4")
                                 .arg(page)
                                 .arg(line.firstWord)
                                 .arg(qRound(line.box.left() / 10) * 10)
                                 .arg(qRound(line.box.top() / 10) * 10);
                else
                    found << QStringLiteral("%1/%2 %3")
                                 .arg(page)
                                 .arg(row, 0, 'f', 1)
                                 .arg(line.firstWord);
            }
        return found;
    }

    // The names of the fonts the last job's PDF uses, as pdffonts lists them.
    QStringList lastJobFonts() const
    {
        // Looks at the newest job, so it has to be called before anything else is printed.
        const QList<KeptJob> jobs = cups->jobs();
        if (jobs.isEmpty())
            return {};
        QProcess fonts;
        fonts.start(QStringLiteral("pdffonts"), {jobs.last().document});
        // A program that cannot be started, runs longer than a minute or reports an error yields
        // an empty list, which the caller's count of fonts then rejects.
        if (!fonts.waitForFinished(60000) || fonts.exitCode() != 0)
            return {};
        QStringList names;
        // Two heading lines, then one font a line, its name first.
        const QStringList rows = QString::fromLocal8Bit(fonts.readAllStandardOutput()).split(u'\n');
        // An embedded subset carries a tag before its name: "ABCDEF+Arial-Bold" is cut to
        // "Arial-Bold". A name without a plus sign is kept whole.
        for (qsizetype i = 2; i < rows.size(); ++i)
            if (!rows[i].trimmed().isEmpty())
                names << rows[i].section(u' ', 0, 0).section(u'+', -1);
        return names;
    }

    // The last line gets no break: a count of 2 gives "Zeile1\r\nZeile2". A test that wants a
    // trailing break appends it itself.
    static QByteArray numberedLines(int count)
    {
        QByteArray text;
        for (int i = 1; i <= count; ++i)
            text += "Zeile" + QByteArray::number(i) + (i < count ? "\r\n" : "");
        return text;
    }

private slots:
    // Qt Test runs this before any data function, which is why those may use linesPerPage. A check
    // failing here keeps all tests from running. The queue has to exist before the QPrinter below
    // is tied to it by name.
    void initTestCase()
    {
        installGermanTranslations(*qApp);
        cups = std::make_unique<PrivateCups>();
        QVERIFY2(cups->running(), qPrintable(cups->error()));
        QVERIFY2(cups->addQueue("Test") && cups->setDefault("Test"), qPrintable(cups->error()));
        // A raw queue names no resolution: its jobs are drawn at 300 dots per inch. The
        // printable area and the line height as Qt reports them for that.
        resolution = 300;
        QPrinter printer;
        printer.setPrinterName("Test");
        // pageRect is the page less its margins, so the margins and the resolution are set before
        // it is read.
        printer.setPageMargins(QMarginsF());
        printer.setResolution(resolution);
        pageHeight = int(printer.pageRect(QPrinter::DevicePixel).height());
        pageWidth = int(printer.pageRect(QPrinter::DevicePixel).width());
        QFont arial("Arial");
        // 10 points at 300 dots per inch are 41.67 pixels, rounded to 42.
        arial.setPixelSize(qRound(10.0 * resolution / 72));
        // The metrics are taken for the printer as paint device; without it they would follow the
        // screen.
        lineHeight = QFontMetrics(arial, &printer).height();
        // Integer division drops a row that would fit only in part: 2750 units at a row height of
        // 48 give 57 rows.
        linesPerPage = (pageHeight - 550) / lineHeight;
        qInfo() << "resolution" << resolution << "page" << pageWidth << "x" << pageHeight
                << "line height" << lineHeight << "lines per page" << linesPerPage;
        // The cases below put three rows on one page and expect two rows more than a full page to
        // end on the second.
        QVERIFY(linesPerPage > 3);
    }
    void cleanupTestCase() { cups.reset(); }

    void placesCaptionAndLines_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("expected");
        const QString caption0 = "0 caption Quillora at 250,250";
        const QString caption1 = "1 caption Quillora at 250,250";
        const int p = linesPerPage;
        // clang-format off
        QTest::newRow("caption and three lines") << QByteArray("eins\r\nzwei\r\ndrei") << QStringList{caption0, "0/0.0 eins", "0/1.0 zwei", "0/2.0 drei"};
        // An empty line leaves no word in the PDF, so row 1 is missing from the list. That "drei"
        // is at row 2 shows that the empty line still took up its height.
        QTest::newRow("empty middle line keeps later lines in place") << QByteArray("eins\r\n\r\ndrei") << QStringList{caption0, "0/0.0 eins", "0/2.0 drei"};
        QTest::newRow("empty editor prints the caption alone") << QByteArray() << QStringList{caption0};
        // Rows count from 0, so with 57 rows to a page the last one is "0/56.0 Zeile57". A second
        // page would show up as another caption.
        QTest::newRow("a full page ending in a line break needs no second page") << numberedLines(p) + "\r\n" << (QStringList{caption0, "0/0.0 Zeile1"} << QString("0/%1.0 Zeile%2").arg(p - 1).arg(p));
        // With 57 rows to a page this prints 59 lines: Zeile58 and Zeile59 go to rows 0 and 1 of
        // the second page, below a caption of its own.
        QTest::newRow("the line after a full page starts page 2 at 550") << numberedLines(p + 2) << (QStringList{caption0, "0/0.0 Zeile1"} << QString("0/%1.0 Zeile%2").arg(p - 1).arg(p) << caption1 << QString("1/0.0 Zeile%1").arg(p + 1) << QString("1/1.0 Zeile%1").arg(p + 2));
        // clang-format on
    }
    void placesCaptionAndLines()
    {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, expected);
        ShownForm shown;
        QVERIFY(shown.active());
        shown.form->RchEdtText->setText(std::string_view(text.constData(), text.size()));
        const QList<QList<PrintedLine>> pages = printed(shown);
        QVERIFY(!pages.isEmpty());
        QStringList found = rows(pages, lineHeight);
        // Long texts: the first and last line of each page stand for the rest.
        if (expected.size() < found.size()) {
            // Kept are the captions, the rows next to a caption, the very last row and any row
            // that is expected. The test for the last row comes before found[i + 1] is read and
            // keeps that index in range. Rows in the middle of a page are dropped unchecked.
            QStringList ends;
            for (qsizetype i = 0; i < found.size(); ++i)
                if (found[i].contains("caption") || (i > 0 && found[i - 1].contains("caption")) ||
                    i + 1 == found.size() || found[i + 1].contains("caption") ||
                    expected.contains(found[i]))
                    ends << found[i];
            found = ends;
        }
        QCOMPARE(found, expected);
    }

    void typeHasItsSizeInPoints()
    {
        ShownForm shown;
        QVERIFY(shown.active());
        shown.form->RchEdtText->setText("eins\r\nzwei");
        const QList<QList<PrintedLine>> pages = printed(shown);
        QCOMPARE(pages.size(), 1);
        // The caption and the two text lines, in that order; the indexes below rely on it.
        QCOMPARE(pages[0].size(), 3);
        // A word's box is the font's ascent and descent: a little more than its em height.
        const double em12 = 12.0 * resolution / 72, em10 = 10.0 * resolution / 72;
        const double caption = pages[0][0].box.height(), line = pages[0][1].box.height();
        // At 300 dots per inch the caption's box must be between 50 and 65 units high, that of a
        // text line between 41.7 and 54.2.
        QVERIFY2(caption > em12 && caption < 1.3 * em12, qPrintable(QString::number(caption)));
        QVERIFY2(line > em10 && line < 1.3 * em10, qPrintable(QString::number(line)));
        // The measured line height is what the lines stand apart by.
        QVERIFY(std::abs(pages[0][2].box.top() - pages[0][1].box.top() - lineHeight) < 2);
        // The caption's face is the bold one, the lines' the regular one.
        const QStringList fonts = lastJobFonts();
        // One bold face and two faces in all leave exactly one for the text lines. An empty list
        // from a failed pdffonts is caught here too.
        QCOMPARE(fonts.filter(QStringLiteral("Bold")).size(), 1);
        QCOMPARE(fonts.size(), 2);
    }

    // The job holds the text as it stood when the print was confirmed, whatever is typed while
    // its pages are drawn.
    void editingWhilePrintingLeavesTheJobAlone()
    {
        ShownForm shown;
        QVERIFY(shown.active());
        RichEditControl *editor = shown.form->RchEdtText;
        // Exactly three full pages, so that the expected list needs no case for a partly filled
        // last page.
        const int count = 3 * linesPerPage;
        editor->setText(numberedLines(count).toStdString());
        bool edited = false;
        shown.form->printer().setSpoolingCallback([&] {
            // The callback may run many times during one print, but the text is replaced once. The
            // flag is set before the keys are sent, so a nested call would not type again.
            if (!edited) {
                edited = true;
                QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClick(editor, Qt::Key_Delete);
                QTest::keyClicks(editor, QStringLiteral("neu"));
            }
            // Lets pending events be handled in the middle of the job, as they would be while a
            // user goes on typing.
            QCoreApplication::processEvents();
        });
        const QList<QList<PrintedLine>> pages = printed(shown);
        // Without this the test would pass even if the callback had never run and nothing had been
        // edited.
        QVERIFY(edited);
        QCOMPARE(editor->text(), std::string("neu"));
        QCOMPARE(pages.size(), 3);
        QStringList expected, found;
        // Each page repeats the caption and the numbering runs on: with 57 rows to a page, the
        // third starts with Zeile115.
        for (int page = 0; page < 3; ++page) {
            expected << QStringLiteral("Quillora");
            for (int i = 1; i <= linesPerPage; ++i)
                expected << QStringLiteral("Zeile%1").arg(page * linesPerPage + i);
        }
        for (const QList<PrintedLine> &page : pages)
            for (const PrintedLine &line : page)
                found << line.firstWord;
        QCOMPARE(found, expected);
    }

    // Device units are the printer's own pixels, type keeps its size in points: the caption's
    // cell starts 21.17 mm in on 300 dots per inch and 10.58 mm on 600, from the corner of the
    // printable area that the queue's PPD names.
    void positionsAreThePrintersPixels_data()
    {
        QTest::addColumn<QString>("resolution");  // the PPD's default, empty for a raw queue
        QTest::addColumn<QString>("queueOption"); // name=value set on the queue with lpadmin -o
        QTest::addColumn<QString>("chosen");      // in the printer setup, empty for none
        QTest::addColumn<double>("millimetres");
        // clang-format off
        QTest::newRow("raw queue naming no resolution") << QString() << QString() << QString() << 21.17;
        QTest::newRow("PPD of 300 dpi") << QStringLiteral("300dpi") << QString() << QString() << 21.17;
        QTest::newRow("PPD of 600 dpi") << QStringLiteral("600dpi") << QString() << QString() << 10.58;
        QTest::newRow("600 dpi chosen in the setup of a 300 dpi PPD") << QStringLiteral("300dpi") << QString() << QStringLiteral("600dpi") << 10.58;
        // These rows fix the order of precedence: a choice in the printer setup beats the option
        // set on the queue, and that beats the PPD's default.
        QTest::newRow("queue of a 600 dpi PPD set to 300 dpi") << QStringLiteral("600dpi") << QStringLiteral("Resolution=300dpi") << QString() << 21.17;
        QTest::newRow("600 dpi chosen for a queue set to 300 dpi") << QStringLiteral("600dpi") << QStringLiteral("Resolution=300dpi") << QStringLiteral("600dpi") << 10.58;
        QTest::newRow("queue of a 600 dpi PPD with its own default of 300 dpi") << QStringLiteral("600dpi") << QStringLiteral("Resolution-default=300dpi") << QString() << 21.17;
        QTest::newRow("600 dpi chosen beside the queue's own default of 300 dpi") << QStringLiteral("600dpi") << QStringLiteral("Resolution-default=300dpi") << QStringLiteral("600dpi") << 10.58;
        // 600 across, 300 down: the lines are placed by the dots down the page.
        QTest::newRow("PPD of 600 x 300 dpi") << QStringLiteral("600x300dpi") << QString() << QString() << 21.17;
        // clang-format on
    }
    void positionsAreThePrintersPixels()
    {
        // This local hides the member of the same name. units() would still convert with the
        // member, so it is not used in this test.
        QFETCH(QString, resolution);
        QFETCH(QString, queueOption);
        QFETCH(QString, chosen);
        QFETCH(double, millimetres);
        // The printable area's corner on the PDF page, in points from the top left.
        QPointF corner;
        // For a raw queue the size stays invalid and the corner stays at 0,0: the paper check is
        // skipped and positions count from the corner of the page.
        QSizeF paper;
        if (resolution.isEmpty()) {
            QVERIFY(cups->addQueue("Aufloesung"));
        } else {
            // The job reaches the backend as the PDF it was drawn as.
            QString ppd = cups->samplePpdPassingPdf(QStringLiteral("generpcl.ppd"));
            QVERIFY2(!ppd.isEmpty(), qPrintable(cups->error()));
            ppd.replace(QRegularExpression(QStringLiteral("\\*DefaultResolution:[^\n]*")),
                        QStringLiteral("*DefaultResolution: ") + resolution);
            // A default must name a choice the PPD offers, so a missing one is added at the end of
            // the option's list. For "600x300dpi" the entry asks for HWResolution[600 300]. The
            // slash ends the choice's name in the search, so that only a full match counts.
            if (!ppd.contains("*Resolution " + resolution + '/'))
                ppd.replace(
                    QStringLiteral("*CloseUI: *Resolution"),
                    QStringLiteral("*Resolution %1/%1: \"<</HWResolution[%2]>>"
                                   "setpagedevice\"\n*CloseUI: *Resolution")
                        .arg(resolution, QString(resolution).remove("dpi").replace(u'x', u' ')));
            // The area and the dimensions are listed per page size, so the default size's name
            // selects the lines to read.
            const QString size = QRegularExpression(QStringLiteral("\\*DefaultPageSize: (\\w+)"))
                                     .match(ppd)
                                     .captured(1);
            const QRegularExpressionMatch area =
                QRegularExpression(QStringLiteral("\\*ImageableArea %1/[^:]*: \"([\\d.]+) "
                                                  "([\\d.]+) ([\\d.]+) ([\\d.]+)\"")
                                       .arg(size))
                    .match(ppd);
            const QRegularExpressionMatch dimension =
                QRegularExpression(
                    QStringLiteral("\\*PaperDimension %1/[^:]*: \"([\\d.]+) ([\\d.]+)\"").arg(size))
                    .match(ppd);
            QVERIFY(area.hasMatch() && dimension.hasMatch());
            paper = QSizeF(dimension.captured(1).toDouble(), dimension.captured(2).toDouble());
            // The PPD gives left, bottom, right and top in points from the lower left corner,
            // while the words are measured from the top. On paper 842 points high, an area ending
            // at 824 starts 18 points down.
            corner =
                QPointF(area.captured(1).toDouble(), paper.height() - area.captured(4).toDouble());
            const QString path = cups->folder() + "/queue.ppd";
            QFile queue(path);
            QVERIFY(queue.open(QIODevice::WriteOnly) && queue.write(ppd.toUtf8()) > 0);
            // Closing writes out what is still buffered; the file must be complete before the
            // queue is made from it.
            queue.close();
            QVERIFY2(cups->addQueueWithPpd("Aufloesung", path), qPrintable(cups->error()));
            // lpadmin changes an existing queue here, so the option can only follow once the queue
            // has been added.
            if (!queueOption.isEmpty())
                QVERIFY2(cups->run("lpadmin", {"-p", "Aufloesung", "-o", queueOption}),
                         qPrintable(cups->error()));
        }
        QVERIFY(cups->setDefault("Aufloesung"));
        // A failing check returns from the function at once, and the guard still restores the
        // default and removes the queue, whose name the next data row uses again. Being declared
        // before the form, it runs after the form is gone.
        const auto restore = qScopeGuard([&] {
            cups->setDefault("Test");
            cups->removeQueue("Aufloesung");
        });
        ShownForm shown;
        QVERIFY(shown.active());
        shown.form->RchEdtText->setText("eins");
        const int before = int(cups->jobs().size());
        DialogScript script;
        PrintScript answers(script);
        // The setup is run to its end before the print command, on the same form, so that the
        // choice is in place when the job is drawn.
        if (!chosen.isEmpty()) {
            answers.printerSetup(QString(), true, QString(), QString(), false,
                                 {QStringLiteral("Resolution"), chosen});
            Application::dispatch([&] { shown.form->MMDruckereinrichtungClick(shown.form.get()); });
        }
        answers.printDialog();
        Application::dispatch([&] { shown.form->MMDruckeTextClick(shown.form.get()); });
        QVERIFY(script.done());
        QVERIFY2(script.boxes.isEmpty(), qPrintable(script.boxes.join(u'|')));
        const QList<KeptJob> jobs = cups->waitForJobs(before + 1, 60000);
        QCOMPARE(jobs.size(), before + 1);
        // Shows that the job went to the queue just made the default and not to "Test".
        QCOMPARE(jobs.last().printer, QStringLiteral("Aufloesung"));
        const QList<PdfPage> pages = readPdfWords(jobs.last().document);
        QCOMPARE(pages.size(), 1);
        // Compared in whole points, and only where a PPD named a paper size.
        if (paper.isValid())
            QCOMPARE(pages[0].size.toSize(), paper.toSize());
        QVERIFY(pages[0].words.size() >= 1);
        const PdfWord &caption = pages[0].words.first();
        QCOMPARE(caption.text, QStringLiteral("Quillora"));
        constexpr double kMillimetresPerPoint = 25.4 / 72;
        // 250 units at 300 dots per inch are 60 points or 21.17 mm, at 600 they are 30 points or
        // 10.58 mm. The tolerance of 0.3 mm is far below that difference, so a wrong resolution
        // cannot pass.
        const double left = (caption.box.left() - corner.x()) * kMillimetresPerPoint;
        const double top = (caption.box.top() - corner.y()) * kMillimetresPerPoint;
        QVERIFY2(std::abs(left - millimetres) < 0.3 && std::abs(top - millimetres) < 0.3,
                 qPrintable(QStringLiteral("%1 mm, %2 mm").arg(left).arg(top)));
        // 12 points: the word's box is the font's ascent and descent, a little more.
        QVERIFY2(caption.box.height() > 12 && caption.box.height() < 1.3 * 12,
                 qPrintable(QString::number(caption.box.height())));
    }

    void tabIsNotExpanded()
    {
        ShownForm shown;
        QVERIFY(shown.active());
        // The literal is split because a hex escape takes in every hex digit that follows: written
        // in one piece, "\x01c" would be a single escape and the letter c would be lost.
        shown.form->RchEdtText->setText("a\tb\x01"
                                        "c");
        const QList<QList<PrintedLine>> pages = printed(shown);
        QCOMPARE(pages.size(), 1);
        // The caption and one text line: neither the tab nor the control character may start a new
        // line.
        QCOMPARE(pages[0].size(), 2);
        // No tab stop: "c" follows within a few characters of "a".
        const double em = 10.0 * resolution / 72;
        QCOMPARE(pages[0][1].lastWord, QStringLiteral("c"));
        // Three em of 41.7 units set the limit at 375.
        QVERIFY2(pages[0][1].lastBox.left() < 250 + 3 * em,
                 qPrintable(QString::number(pages[0][1].lastBox.left())));
    }

    // A long text shows its progress while it prints, and the job still comes.
    void longTextShowsItsProgress()
    {
        ShownForm shown;
        QVERIFY(shown.active());
        // Long enough to keep the command busy while the timer below looks for the dialog.
        shown.form->RchEdtText->setText(numberedLines(40000).toStdString());
        QStringList seen;
        QTimer look;
        // Fires only while the print command lets events through. It records each visible label
        // once, so a dialog seen at many ticks still gives one entry.
        connect(&look, &QTimer::timeout, this, [&] {
            for (const QProgressDialog *dialog : shown.form->findChildren<QProgressDialog *>())
                if (dialog->isVisible() && !seen.contains(dialog->labelText()))
                    seen << dialog->labelText();
        });
        look.start(20);
        // Printed without printed(), since only the arrival of the job matters here and the words
        // of 40000 lines need not be read back.
        const int before = int(cups->jobs().size());
        DialogScript script;
        PrintScript answers(script);
        answers.printDialog();
        Application::dispatch([&] { shown.form->MMDruckeTextClick(shown.form.get()); });
        look.stop();
        QVERIFY(script.done());
        QVERIFY2(script.boxes.isEmpty(), qPrintable(script.boxes.join(u'\n')));
        // An empty list, from a dialog that was never visible, fails here as well as a second
        // label would.
        QCOMPARE(seen, QStringList{QStringLiteral("Text wird gedruckt …")});
        QCOMPARE(cups->waitForJobs(before + 1).size(), before + 1);
        // The dialog has to be deleted by now; one that was merely hidden would still be found.
        QVERIFY(shown.form->findChildren<QProgressDialog *>().isEmpty());
    }

    void followsTheEditorsLineBreaks_data()
    {
        QTest::addColumn<bool>("wrap");
        QTest::addColumn<int>("lines");
        QTest::newRow("word wrap on: the editor's three lines") << true << 3;
        QTest::newRow("word wrap off: one line cut off at the right edge") << false << 1;
    }
    void followsTheEditorsLineBreaks()
    {
        QFETCH(bool, wrap);
        QFETCH(int, lines);
        ShownForm shown;
        QVERIFY(shown.active());
        RichEditControl *editor = shown.form->RchEdtText;
        // The loop below relies on this: with word wrap off the text would stay one line and the
        // loop would not end.
        QVERIFY(editor->wordWrap());
        // A paragraph the editor shows as three lines, wide enough to leave the page unwrapped.
        std::string paragraph;
        // Adds words until the third line begins. They are numbered so that the first word of a
        // line identifies it.
        for (int i = 1; editor->lineCount() < 3; ++i) {
            paragraph += "Wort" + std::to_string(i) + " ";
            editor->setText(paragraph);
        }
        QCOMPARE(editor->lineCount(), 3);
        // Noted before word wrap is switched off, while the editor still shows the three lines.
        QStringList editorStarts;
        for (int i = 0; i < 3; ++i)
            editorStarts << QString::fromStdString(editor->line(i)).section(u' ', 0, 0);
        if (!wrap)
            shown.form->MMAutomatischerZeilenumbruch->trigger();
        QCOMPARE(editor->lineCount(), lines);
        const QList<QList<PrintedLine>> pages = printed(shown);
        QCOMPARE(pages.size(), 1);
        // One more than the text lines, for the caption.
        QCOMPARE(pages[0].size(), 1 + lines);
        for (int i = 0; i < lines; ++i)
            QCOMPARE(pages[0][1 + i].firstWord, editorStarts[i]);
        if (!wrap) {
            // Cut off at the printable area's right edge: the paragraph's end is not printed.
            const PrintedLine &line = pages[0][1];
            // The left edge is compared, because the last word itself may run past the edge of the
            // page.
            QVERIFY(line.lastBox.left() < pageWidth);
            // The paragraph ends in a space. Without SkipEmptyParts its last part would be an
            // empty string, and the comparison would hold whatever was printed.
            QVERIFY(line.lastWord !=
                    QString::fromStdString(paragraph).split(u' ', Qt::SkipEmptyParts).last());
        }
    }
};

// The class uses Q_OBJECT inside a source file, so the output of moc has to be included below it.
QTEST_MAIN(TextPrintTest)
#include "tst_textprint.moc"

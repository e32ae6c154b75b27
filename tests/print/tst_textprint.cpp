// "Drucke Text" on a private CUPS scheduler: what lands where on the pages of the job's PDF.
#include "app/ShownForm.h"
#include "platform/app/Application.h"
#include "platform/dialogs/GermanTranslations.h"
#include "print/support/PdfWords.h"
#include "print/support/PrintScript.h"
#include "print/support/PrivateCups.h"

#include <QFontMetrics>
#include <QPrinter>
#include <QProgressDialog>
#include <QtTest>
#include <cmath>
#include <memory>

namespace {

struct PrintedLine {
    QString firstWord;
    QRectF box; // device units
    QString lastWord;
    QRectF lastBox;
};

} // namespace

class TextPrintTest : public QObject {
    Q_OBJECT
    std::unique_ptr<PrivateCups> cups;
    int resolution = 0;
    int lineHeight = 0;
    int pageHeight = 0;
    int pageWidth = 0;
    int linesPerPage = 0;

    double units(double points) const { return points * resolution / 72.0; }

    // Prints the editor's text through the command and returns the job's pages as lines.
    QList<QList<PrintedLine>> printed(ShownForm &shown)
    {
        const int before = int(cups->jobs().size());
        DialogScript script;
        PrintScript answers(script);
        answers.printDialog();
        Application::dispatch([&] { shown.form->MMDruckeTextClick(shown.form.get()); });
        if (!script.done() || !script.boxes.isEmpty()) {
            qWarning() << "print failed:" << script.boxes;
            return {};
        }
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
                    return std::abs(line.box.top() - box.top()) < 2;
                });
                if (same == lines.end()) {
                    lines.append({word.text, box, word.text, box});
                } else if (box.left() > same->lastBox.left()) {
                    same->lastWord = word.text;
                    same->lastBox = box;
                }
            }
            pages.append(lines);
        }
        return pages;
    }

    // The caption line at (250, 250), then each line at 550 + row * h.
    static QStringList rows(const QList<QList<PrintedLine>> &pages, int lineHeight)
    {
        QStringList found;
        for (qsizetype page = 0; page < pages.size(); ++page)
            for (const PrintedLine &line : pages[page]) {
                // Tenths of a row, so that a line off its place shows.
                const double row = qRound((line.box.top() - 550) / lineHeight * 10) / 10.0 + 0.0;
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

    static QByteArray numberedLines(int count)
    {
        QByteArray text;
        for (int i = 1; i <= count; ++i)
            text += "Zeile" + QByteArray::number(i) + (i < count ? "\r\n" : "");
        return text;
    }

private slots:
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
        printer.setPageMargins(QMarginsF());
        printer.setResolution(resolution);
        pageHeight = int(printer.pageRect(QPrinter::DevicePixel).height());
        pageWidth = int(printer.pageRect(QPrinter::DevicePixel).width());
        QFont arial("Arial");
        arial.setPixelSize(qRound(10.0 * resolution / 72));
        lineHeight = QFontMetrics(arial, &printer).height();
        linesPerPage = (pageHeight - 550) / lineHeight;
        qInfo() << "resolution" << resolution << "page" << pageWidth << "x" << pageHeight
                << "line height" << lineHeight << "lines per page" << linesPerPage;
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
        QTest::newRow("empty middle line keeps later lines in place") << QByteArray("eins\r\n\r\ndrei") << QStringList{caption0, "0/0.0 eins", "0/2.0 drei"};
        QTest::newRow("empty editor prints the caption alone") << QByteArray() << QStringList{caption0};
        QTest::newRow("a full page ending in a line break needs no second page") << numberedLines(p) + "\r\n" << (QStringList{caption0, "0/0.0 Zeile1"} << QString("0/%1.0 Zeile%2").arg(p - 1).arg(p));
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
        QCOMPARE(pages[0].size(), 3);
        // A word's box is the font's ascent and descent: a little more than its em height.
        const double em12 = 12.0 * resolution / 72, em10 = 10.0 * resolution / 72;
        const double caption = pages[0][0].box.height(), line = pages[0][1].box.height();
        QVERIFY2(caption > em12 && caption < 1.3 * em12, qPrintable(QString::number(caption)));
        QVERIFY2(line > em10 && line < 1.3 * em10, qPrintable(QString::number(line)));
        // The measured line height is what the lines stand apart by.
        QVERIFY(std::abs(pages[0][2].box.top() - pages[0][1].box.top() - lineHeight) < 2);
    }

    void tabIsNotExpanded()
    {
        ShownForm shown;
        QVERIFY(shown.active());
        shown.form->RchEdtText->setText("a\tb\x01"
                                        "c");
        const QList<QList<PrintedLine>> pages = printed(shown);
        QCOMPARE(pages.size(), 1);
        QCOMPARE(pages[0].size(), 2);
        // No tab stop: "c" follows within a few characters of "a".
        const double em = 10.0 * resolution / 72;
        QCOMPARE(pages[0][1].lastWord, QStringLiteral("c"));
        QVERIFY2(pages[0][1].lastBox.left() < 250 + 3 * em,
                 qPrintable(QString::number(pages[0][1].lastBox.left())));
    }

    // A long text shows its progress while it prints, and the job still comes.
    void longTextShowsItsProgress()
    {
        ShownForm shown;
        QVERIFY(shown.active());
        shown.form->RchEdtText->setText(numberedLines(40000).toStdString());
        QStringList seen;
        QTimer look;
        connect(&look, &QTimer::timeout, this, [&] {
            for (const QProgressDialog *dialog : shown.form->findChildren<QProgressDialog *>())
                if (dialog->isVisible() && !seen.contains(dialog->labelText()))
                    seen << dialog->labelText();
        });
        look.start(20);
        const int before = int(cups->jobs().size());
        DialogScript script;
        PrintScript answers(script);
        answers.printDialog();
        Application::dispatch([&] { shown.form->MMDruckeTextClick(shown.form.get()); });
        look.stop();
        QVERIFY(script.done());
        QVERIFY2(script.boxes.isEmpty(), qPrintable(script.boxes.join(u'\n')));
        QCOMPARE(seen, QStringList{QStringLiteral("Text wird gedruckt …")});
        QCOMPARE(cups->waitForJobs(before + 1).size(), before + 1);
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
        QVERIFY(editor->wordWrap());
        // A paragraph the editor shows as three lines, wide enough to leave the page unwrapped.
        std::string paragraph;
        for (int i = 1; editor->lineCount() < 3; ++i) {
            paragraph += "Wort" + std::to_string(i) + " ";
            editor->setText(paragraph);
        }
        QCOMPARE(editor->lineCount(), 3);
        QStringList editorStarts;
        for (int i = 0; i < 3; ++i)
            editorStarts << QString::fromStdString(editor->line(i)).section(u' ', 0, 0);
        if (!wrap)
            shown.form->MMAutomatischerZeilenumbruch->trigger();
        QCOMPARE(editor->lineCount(), lines);
        const QList<QList<PrintedLine>> pages = printed(shown);
        QCOMPARE(pages.size(), 1);
        QCOMPARE(pages[0].size(), 1 + lines);
        for (int i = 0; i < lines; ++i)
            QCOMPARE(pages[0][1 + i].firstWord, editorStarts[i]);
        if (!wrap) {
            // Cut off at the printable area's right edge: the paragraph's end is not printed.
            const PrintedLine &line = pages[0][1];
            QVERIFY(line.lastBox.left() < pageWidth);
            QVERIFY(line.lastWord !=
                    QString::fromStdString(paragraph).split(u' ', Qt::SkipEmptyParts).last());
        }
    }
};

QTEST_MAIN(TextPrintTest)
#include "tst_textprint.moc"

// The print commands' jobs on a private CUPS scheduler: title, copies, the printer chosen in the
// setup, the window print, and every way the printing system can refuse.
#include "app/ShownForm.h"
#include "platform/app/Application.h"
#include "platform/app/Failures.h"
#include "platform/app/GermanTranslations.h"
#include "platform/print/Printer.h"
#include "print/support/PdfWords.h"
#include "print/support/PrintScript.h"
#include "print/support/PrivateCups.h"
#include "support/AccessKeyLetters.h"

#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTabWidget>
#include <QtTest>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <sys/resource.h>

namespace {

// The title both print commands give their job. The text print also draws it on the page, where
// its two words "Quillora" and "(V0.9)" come before the editor's text.
const QString kCaption = QStringLiteral("Quillora (V0.9)");

// The smallest rectangle holding every pixel that is not white.
QRect inkedArea(const QImage &image)
{
    // A default QRect is empty, and uniting it with a pixel's rectangle gives that rectangle. A
    // page without ink therefore returns an empty rectangle.
    QRect area;
    // The mask drops the alpha byte, so 0xFFFFFFFF and 0x00FFFFFF are both white, while 0xFFFEFEFE
    // already counts as ink.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF)
                area |= QRect(x, y, 1, 1);
    // With ink at (2,3) and (5,4) alone this is QRect(2, 3, 4, 2), whose right() is 5 and bottom()
    // is 4: the edges name the last inked pixels.
    return area;
}

} // namespace

// Runs the form's print commands against a private scheduler and compares the jobs its backend
// kept with what was chosen in the dialogs. A case first queues the answers in a DialogScript,
// mostly through a PrintScript, then starts the command, and afterwards checks that the script is
// used up and looks at the boxes, the values seen and the jobs. The scheduler is shared by all
// cases, while init() builds the queue "Test" and a new form for each of them and for each data
// row. Qt Test runs the slots in the order they are declared, and the case that stops the
// scheduler has to stay the last one.
class PrintJobsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<PrivateCups> cups;
    std::unique_ptr<ShownForm> shown;
    // Borrowed from shown and valid only as long as that object lives. Whoever replaces shown must
    // set this again, as init() and the last case do.
    TForm1 *form = nullptr;

    // Runs the text print command and checks that all scripted answers were used. QVERIFY normally
    // leaves just the function it stands in, so after a failure here the calling case still runs
    // its next lines.
    void printText(DialogScript &script)
    {
        Application::dispatch([&] { form->MMDruckeTextClick(form); });
        QVERIFY(script.done());
    }

private slots:
    // The scheduler must be up before the first form is built in init(), because the CUPS client
    // library keeps the server it first used. If this slot fails, Qt Test runs none of the cases
    // and goes on to cleanupTestCase().
    void initTestCase()
    {
        installGermanTranslations(*qApp);
        cups = std::make_unique<PrivateCups>();
        QVERIFY2(cups->running(), qPrintable(cups->error()));
    }
    void init()
    {
        // Every case starts with the one queue "Test", the default, taking jobs.
        cups->removeAllQueues();
        // The cases count jobs from zero: one kept from an earlier case would satisfy
        // waitForJobs(1) at once and break the checks that expect no job.
        cups->clearJobs();
        QVERIFY2(cups->addQueue("Test") && cups->setDefault("Test"), qPrintable(cups->error()));
        shown = std::make_unique<ShownForm>();
        form = shown->form.get();
        QVERIFY(shown->active());
        // Two short lines, which fit on one page. The case on commands during spooling relies on
        // exactly these words when it reads the job's document.
        form->RchEdtText->setText("eins\r\nzwei");
    }
    // Destroys the form while the scheduler still runs. The pointer form dangles from here until
    // the next init() sets it.
    void cleanup() { shown.reset(); }

    // The last cleanup() has already destroyed the form, so no form outlives the scheduler.
    void cleanupTestCase() { cups.reset(); }

    // Prints with three collated copies, then opens the dialog a second time and cancels it. The
    // first round shows what reaches the job, the second that the confirmed choices are kept and
    // that cancelling adds no job.
    void jobHasTheCaptionAsTitleAndTheCopiesConfirmed()
    {
        DialogScript script;
        PrintScript answers(script);
        // Page choices are hidden; one made all the same has no effect.
        answers.printDialog(3, true, 1, [](QPrintDialog *dialog) {
            dialog->findChild<QComboBox *>(QStringLiteral("pageSetCombo"))->setCurrentIndex(1);
        });
        printText(script);
        // What the dialog showed on opening, before the answers went in: one copy, not collated.
        // The second dialog below shows three copies, collated.
        QCOMPARE(answers.seenCopies, 1);
        QVERIFY(!answers.seenCollate);
        QCOMPARE(answers.seenPageChoices, QStringList());
        const QList<KeptJob> jobs = cups->waitForJobs(1);
        QCOMPARE(jobs.size(), 1);
        QCOMPARE(jobs[0].title, kCaption);
        QCOMPARE(jobs[0].printer, QStringLiteral("Test"));
        QCOMPARE(jobs[0].copies, 3);
        // The options are one string separated by spaces. Splitting it makes contains() match a
        // whole option, whereas on the unsplit string, as for page-set in the next check, any part
        // of it matches.
        QVERIFY2(jobs[0].options.split(u' ').contains("Collate"), qPrintable(jobs[0].options));
        QVERIFY2(!jobs[0].options.contains("page-set"), qPrintable(jobs[0].options));
        // Drawn once: the copies are the printing system's.
        QCOMPARE(readPdfWords(jobs[0].document).size(), 1);
        // The next dialog opens with three copies; cancelling prints nothing.
        DialogScript again;
        PrintScript againAnswers(again);
        againAnswers.printDialog(0, false);
        printText(again);
        QCOMPARE(againAnswers.seenCopies, 3);
        QVERIFY(againAnswers.seenCollate);
        QCOMPARE(againAnswers.seenPrinter, QStringLiteral("Test"));
        // A job that must not exist cannot be waited for. Once the scheduler is idle a late job
        // would have been kept, so the count of one, the job from the first round, is final.
        QVERIFY(cups->waitUntilIdle());
        QCOMPARE(cups->jobs().size(), 1);
    }

    // Qt's German captions give E to "&Eigenschaften" and to "&Einstellungen >>", and D to
    // "&Drucken" and to the output file's label: Alt with such a letter would only move the
    // focus between them. Alt with the settings button's own letter opens and closes them.
    void eachAccessKeyOfThePrintDialogReachesOneControl()
    {
        // One entry for each state of the dialog: as opened, with the settings unfolded, and
        // folded again. An empty entry means that no letter is shared, so the expected result is
        // three empty strings and not an empty list.
        QStringList shared;
        QStringList withoutKey;
        // Starts with a text that fails the comparison below, so a check that was never reached is
        // not taken for one that found nothing.
        QString optionsTab = QStringLiteral("not seen");
        QString printCaption;
        bool opened = false, closed = false;
        DialogScript script;
        PrintScript answers(script);
        answers.printDialog(0, true, -1, [&](QPrintDialog *dialog) {
            // Finds the button by its caption without the ampersand and compares just the
            // beginning, so what follows the word, such as ">>", does not matter.
            const auto settingsButton = [dialog]() -> QAbstractButton * {
                for (auto *button : dialog->findChildren<QAbstractButton *>())
                    if (QString(button->text()).remove(u'&').startsWith(u"Einstellungen"))
                        return button;
                return nullptr;
            };
            auto *tabs = dialog->findChild<QTabWidget *>();
            QAbstractButton *settings = settingsButton();
            // Returning early leaves shared empty and both flags false, which the checks after the
            // print report as failures. The dialog itself is still confirmed by the script.
            if (!tabs || !settings)
                return;
            shared << sharedAccessKeys(dialog);
            for (const bool open : {true, false}) {
                // The first pass opens the settings and the second closes them. The letter is read
                // from the button's present text in both passes, so it may differ between the two
                // states.
                QTest::keyClick(dialog, Qt::Key(accessKeyOf(settings->text())), Qt::AltModifier);
                // Should the key have no effect, this macro leaves the lambda. The flag in the
                // next line then stays false, and "opened && closed" fails after the print.
                QTRY_COMPARE_WITH_TIMEOUT(tabs->isVisible(), open, 2000);
                (open ? opened : closed) = true;
                shared << sharedAccessKeys(dialog);
                if (!open)
                    continue;
                // The number of copies, its options and the tabs have letters of their own.
                for (const char *name : {"collate", "reverse"})
                    if (!accessKeyOf(dialog->findChild<QAbstractButton *>(name)->text()))
                        withoutKey << QString::fromLatin1(name);
                // The label of the number of copies is found through its buddy, the control its
                // access key moves the focus to. A label without a key is recorded by its text, so
                // the failure names it.
                for (QLabel *label : dialog->findChildren<QLabel *>())
                    if (label->buddy() && label->buddy()->objectName() == u"copies" &&
                        !accessKeyOf(label->text()))
                        withoutKey << label->text();
                for (int i = 0; i < tabs->count(); ++i)
                    if (!accessKeyOf(tabs->tabText(i)))
                        withoutKey << tabs->tabText(i);
                // The other tab's controls keep apart from the tabs as well.
                tabs->setCurrentIndex(tabs->count() - 1);
                QTRY_VERIFY_WITH_TIMEOUT(tabs->currentWidget()->isVisible(), 2000);
                optionsTab = sharedAccessKeys(dialog);
                // Back to the first tab, so that the second pass folds the settings from the state
                // in which they were opened.
                tabs->setCurrentIndex(0);
            }
            for (auto *button : dialog->findChildren<QPushButton *>())
                if (button->text().contains(QStringLiteral("Drucken")))
                    printCaption = button->text();
        });
        printText(script);
        QCOMPARE(shared, QStringList({QString(), QString(), QString()}));
        QCOMPARE(withoutKey, QStringList());
        QCOMPARE(optionsTab, QString());
        QVERIFY(opened && closed);
        QCOMPARE(printCaption, QStringLiteral("&Drucken"));
        QCOMPARE(cups->waitForJobs(1).size(), 1);
    }

    // What the print dialog shows takes effect: "Umgekehrt" reaches the job, and the margins,
    // which could not move the text from its places, are not offered under "Eigenschaften".
    void printDialogChoicesReachTheJob()
    {
        // Both flags start at the value that fails, so a properties window that never opened
        // cannot pass for one without margins.
        bool marginsFound = false;
        bool marginsShown = true;
        DialogScript script;
        PrintScript answers(script);
        answers.printDialog(0, true, -1, [&](QPrintDialog *dialog) {
            // The reverse order is set in the print dialog itself, before the properties open. The
            // properties are rejected further down, and the choice must reach the job all the
            // same.
            dialog->findChild<QAbstractButton *>(QStringLiteral("reverse"))->setChecked(true);
            dialog->findChild<QAbstractButton *>(QStringLiteral("properties"))->click();
        });
        script.on<QDialog>(
            [&](QDialog *properties) {
                auto *margin = properties->findChild<QWidget *>(QStringLiteral("topMargin"));
                marginsFound = margin != nullptr;
                // isVisibleTo() tells whether the margin would show if the properties window did,
                // so the answer does not depend on that window being on the screen yet. A missing
                // control leaves marginsShown false, which is why marginsFound is checked as well.
                marginsShown = margin && margin->isVisibleTo(properties);
                properties->reject();
            },
            QStringLiteral("printer properties"));
        printText(script);
        QVERIFY(marginsFound);
        QVERIFY(!marginsShown);
        const QList<KeptJob> jobs = cups->waitForJobs(1);
        QCOMPARE(jobs.size(), 1);
        QVERIFY2(jobs[0].options.split(u' ').contains("outputorder=reverse"),
                 qPrintable(jobs[0].options));
        // A job without it prints in order.
        DialogScript again;
        PrintScript againAnswers(again);
        // The box is cleared explicitly, so the check holds whichever state the dialog opens with.
        againAnswers.printDialog(0, true, -1, [&](QPrintDialog *dialog) {
            dialog->findChild<QAbstractButton *>(QStringLiteral("reverse"))->setChecked(false);
        });
        printText(again);
        // Jobs come oldest first, so the second entry is the job printed without the reverse
        // order.
        const QList<KeptJob> both = cups->waitForJobs(2);
        QCOMPARE(both.size(), 2);
        QVERIFY2(!both[1].options.contains("outputorder"), qPrintable(both[1].options));
    }

    // "Eigenschaften" opens on the current settings (the paper size and the driver's options
    // chosen in the setup) and changes only what the user changes there; the job's PDF shows
    // the paper, its options the resolution. Its window speaks German and gives each choice
    // and tab an access key of its own.
    void printerPropertiesChangeOnlyWhatTheUserChanges_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QSize>("paper");
        QTest::addColumn<bool>("at600");
        // In points, 1/72 inch, rounded: 210 mm / 25.4 * 72 = 595.3 and 297 mm gives 841.9, hence
        // 595 x 842. A5 is 148 x 210 mm, which gives 420 x 595.
        const QSize a4(595, 842);
        QTest::newRow("confirmed unchanged") << "confirm" << a4 << true;
        QTest::newRow("cancelled") << "cancel" << a4 << true;
        QTest::newRow("another paper size chosen there") << "A5" << QSize(420, 595) << true;
        // The one row whose jobs must lack "Resolution=600dpi": the choice made in the properties
        // replaces the one from the setup.
        QTest::newRow("the driver's default resolution chosen there") << "300dpi" << a4 << false;
    }
    // The setup chooses the printer, A4 and 600 dpi; the print dialog then opens the properties,
    // where the row's action takes place. A second print without a visit to the properties
    // follows, and both jobs must show the same result, so a change made there lasts and a
    // cancelled one leaves no trace.
    void printerPropertiesChangeOnlyWhatTheUserChanges()
    {
        QFETCH(QString, action);
        QFETCH(QSize, paper);
        QFETCH(bool, at600);
        // A driver whose paper is Letter and whose resolution is 300 dpi unless chosen; the job
        // reaches the backend as the PDF it was drawn as.
        const QString ppd = cups->samplePpdPassingPdf(QStringLiteral("generpcl.ppd"));
        QVERIFY2(!ppd.isEmpty(), qPrintable(cups->error()));
        // The defaults must differ from what the setup chooses, Letter from A4 and 300dpi from
        // 600dpi. Otherwise properties opening on the driver's defaults would look the same as
        // properties opening on the current settings.
        QVERIFY(ppd.contains(u"*DefaultPageSize: Letter") &&
                ppd.contains(u"*DefaultResolution: 300dpi"));
        const QString path = cups->folder() + "/eigenschaften.ppd";
        QFile queue(path);
        QVERIFY(queue.open(QIODevice::WriteOnly) && queue.write(ppd.toUtf8()) > 0);
        // QFile buffers what is written. Closing it puts the whole text on disk before lpadmin, a
        // process of its own, reads the file.
        queue.close();
        QVERIFY2(cups->addQueueWithPpd("Laser", path), qPrintable(cups->error()));

        QString seenSize, seenResolution, seenShared;
        QStringList seenLabels;
        DialogScript script;
        PrintScript answers(script);
        // The driver's options are given as a flat list of names and values in turn: here the
        // option "Resolution" and its choice "600dpi".
        answers.printerSetup("Laser", true, "A4", QString(), false, {"Resolution", "600dpi"});
        answers.printDialog(0, true, -1, [&](QPrintDialog *dialog) {
            dialog->findChild<QAbstractButton *>(QStringLiteral("properties"))->click();
        });
        script.on<QDialog>(
            [&](QDialog *properties) {
                auto *sizes = properties->findChild<QComboBox *>(QStringLiteral("pageSizeCombo"));
                QComboBox *resolutions = nullptr;
                // The driver's options have no object name to look for here, so the box is
                // recognised by offering both resolutions.
                for (QComboBox *choices : properties->findChildren<QComboBox *>())
                    if (choices->findText("300dpi") >= 0 && choices->findText("600dpi") >= 0)
                        resolutions = choices;
                // The window has to be answered in any case, or the print would wait for it. The
                // seen values stay empty and fail the comparisons below.
                if (!sizes || !resolutions) {
                    properties->reject();
                    return;
                }
                // Read before the action changes anything: these are the settings the window
                // opened with.
                seenSize = sizes->currentText();
                seenResolution = resolutions->currentText();
                // German, and an access key for each choice and tab, none shared.
                for (QLabel *label : properties->findChildren<QLabel *>())
                    if (label->buddy())
                        seenLabels << label->text();
                for (QTabWidget *tabs : properties->findChildren<QTabWidget *>())
                    for (int i = 0; i < tabs->count(); ++i)
                        seenLabels << tabs->tabText(i);
                // Group titles are collected for the language check on "Allgemein". The search for
                // access keys below asks for label and tab captions alone.
                for (QGroupBox *group : properties->findChildren<QGroupBox *>())
                    seenLabels << group->title();
                seenShared = sharedAccessKeys(properties);
                auto *tabs = properties->findChild<QTabWidget *>();
                tabs->setCurrentIndex(tabs->count() - 1);
                QTRY_VERIFY_WITH_TIMEOUT(tabs->currentWidget()->isVisible(), 2000);
                // Added to the result for the first tab, so a letter shared on either tab makes
                // the text non-empty.
                seenShared += sharedAccessKeys(properties);
                tabs->setCurrentIndex(0);
                // "confirm" matches none of these actions and reaches accept() with the window
                // untouched.
                if (action == "cancel") {
                    properties->reject();
                    return;
                }
                if (action == "A5")
                    sizes->setCurrentText("A5");
                else if (action == "300dpi")
                    resolutions->setCurrentText("300dpi");
                properties->accept();
            },
            QStringLiteral("printer properties"));
        // The setup uses up the first answer of the script. Whether all answers were used is
        // checked in printText(), after the print dialog and the properties have taken theirs.
        Application::dispatch([&] { form->MMDruckereinrichtungClick(form); });
        printText(script);
        QCOMPARE(seenSize, QStringLiteral("A4"));
        QCOMPARE(seenResolution, QStringLiteral("600dpi"));
        QCOMPARE(seenShared, QString());
        QStringList withoutKey;
        for (const QString caption :
             {"Seitengröße:", "Seiten pro Blatt:", "Reihenfolge der Seiten:", "Seite", "Erweitert",
              "Auflösung:"}) {
            // Captions are compared without their ampersand, so the letter chosen as access key is
            // free. A caption that is not there and one without a key both end up in withoutKey.
            const auto found =
                std::find_if(seenLabels.begin(), seenLabels.end(), [&](const QString &seen) {
                    return QString(seen).remove(u'&') == caption;
                });
            if (found == seenLabels.end() || !accessKeyOf(*found))
                withoutKey << caption;
        }
        QVERIFY2(withoutKey.isEmpty(), qPrintable(withoutKey.join(u'|')));
        QVERIFY2(seenLabels.contains("Allgemein") && !seenLabels.contains("General"),
                 qPrintable(seenLabels.join(u'|')));
        // This job and the next, which does not go to the properties.
        DialogScript next;
        PrintScript nextAnswers(next);
        nextAnswers.printDialog();
        printText(next);
        // Three times the default wait, since a queue with a driver sends the job through its
        // filters before the backend keeps it.
        const QList<KeptJob> jobs = cups->waitForJobs(2, 60000);
        QCOMPARE(jobs.size(), 2);
        for (const KeptJob &job : jobs) {
            QCOMPARE(job.printer, QStringLiteral("Laser"));
            const QList<PdfPage> pages = readPdfWords(job.document);
            QCOMPARE(pages.size(), 1);
            // The page size in the PDF may carry fractions of a point; toSize() rounds it to the
            // whole points of the data rows.
            QCOMPARE(pages[0].size.toSize(), paper);
            // Compared with at600 instead of just asserted: in the row that chose 300dpi the
            // option must be absent from both jobs.
            QVERIFY2(job.options.split(u' ').contains("Resolution=600dpi") == at600,
                     qPrintable(job.options));
        }
    }

    // Chooses a second printer in the setup and prints to it, then tries to go back to "Test" in a
    // setup that is cancelled. The print dialog shown afterwards tells which printer is current.
    void printerChosenInTheSetupTakesTheNextJob()
    {
        QVERIFY(cups->addQueue("Zweiter"));
        DialogScript script;
        PrintScript answers(script);
        answers.printerSetup("Zweiter").printDialog();
        Application::dispatch([&] { form->MMDruckereinrichtungClick(form); });
        // Both dialogs write what they show into seenPrinter. It has to be read here, after the
        // setup and before the print dialog replaces it: the setup opened on "Test" and the print
        // dialog opens on the new choice.
        QCOMPARE(answers.seenPrinter, QStringLiteral("Test"));
        printText(script);
        QCOMPARE(answers.seenPrinter, QStringLiteral("Zweiter"));
        const QList<KeptJob> jobs = cups->waitForJobs(1);
        QCOMPARE(jobs.size(), 1);
        QCOMPARE(jobs[0].printer, QStringLiteral("Zweiter"));
        // Cancelling the setup changes nothing.
        DialogScript cancelled;
        PrintScript cancelledAnswers(cancelled);
        // The setup selects "Test" but is cancelled, and the print dialog is cancelled too, so
        // this round adds no job.
        cancelledAnswers.printerSetup("Test", false).printDialog(0, false);
        Application::dispatch([&] { form->MMDruckereinrichtungClick(form); });
        printText(cancelled);
        QCOMPARE(cancelledAnswers.seenPrinter, QStringLiteral("Zweiter"));
    }

    void setupChoicesReachTheJob_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("paperSource");
        QTest::addColumn<bool>("landscape");
        QTest::addColumn<QStringList>("printerOptions");
        QTest::addColumn<QStringList>("options");
        // An invalid size, the default QSizeF(), leaves the document unchecked. The rows with a
        // driver use it because the filters have converted the job by the time the backend keeps
        // it; the raw queue hands over the PDF as it was drawn.
        QTest::addColumn<QSizeF>("pdfPage");
        // clang-format off
        QTest::newRow("paper size and source of a driver's queue") << "drv:///sample.drv/generpcl.ppd" << "Fach 2" << false << QStringList() << QStringList{"media-source=tray-2", "PageSize=A5"} << QSizeF();
        QTest::newRow("paper source the driver names in German") << "drv:///sample.drv/deskjet.ppd" << "Fach" << false << QStringList() << QStringList{"media-source=tray"} << QSizeF();
        // The setup takes names and values in turn, while the job carries them joined as
        // name=value.
        QTest::newRow("the driver's own options") << "drv:///sample.drv/generpcl.ppd" << "" << false << QStringList{"Resolution", "600dpi", "Duplex", "DuplexNoTumble"} << QStringList{"Resolution=600dpi", "Duplex=DuplexNoTumble", "PageSize=A5"} << QSizeF();
        // A5 upright is 420 x 595 points, so landscape swaps the sides. The size is passed as
        // "media" here, where the rows with a driver that check it expect "PageSize".
        QTest::newRow("paper size and orientation on a raw queue") << "raw" << "" << true << QStringList() << QStringList{"media=A5"} << QSizeF(595, 420);
        // clang-format on
    }
    // Makes the row's choices in the setup, confirms the print dialog as it opens and looks for
    // the choices in the job. Nothing is set in the print dialog, so whatever the job carries came
    // from the setup.
    void setupChoicesReachTheJob()
    {
        QFETCH(QString, model);
        QFETCH(QString, paperSource);
        QFETCH(bool, landscape);
        QFETCH(QStringList, printerOptions);
        QFETCH(QStringList, options);
        QFETCH(QSizeF, pdfPage);
        // Without the sample driver the row is skipped instead of failed. The skip ends this row
        // alone; the others still run.
        if (!cups->addQueue("Laser", model))
            QSKIP(qPrintable("no such driver: " + cups->error()));
        DialogScript script;
        PrintScript answers(script);
        answers.printerSetup("Laser", true, "A5", paperSource, landscape, printerOptions)
            .printDialog();
        Application::dispatch([&] { form->MMDruckereinrichtungClick(form); });
        if (!paperSource.isEmpty())
            QVERIFY2(answers.seenPaperSources.contains(paperSource),
                     qPrintable(answers.seenPaperSources.join(u'|')));
        // A driver offers its options, a raw queue has none.
        QCOMPARE(answers.seenPrinterOptions.contains("Resolution"), model != u"raw");
        QCOMPARE(answers.seenPrinterOptions.isEmpty(), model == u"raw");
        printText(script);
        QCOMPARE(answers.seenPrinter, QStringLiteral("Laser"));
        const QList<KeptJob> jobs = cups->waitForJobs(1, 60000);
        QCOMPARE(jobs.size(), 1);
        QCOMPARE(jobs[0].printer, QStringLiteral("Laser"));
        const QStringList given = jobs[0].options.split(u' ');
        // The job may carry further options. Those listed in the row must be among them, each as a
        // whole word.
        for (const QString &option : options)
            QVERIFY2(given.contains(option), qPrintable(jobs[0].options));
        if (pdfPage.isValid()) {
            const QList<PdfPage> pages = readPdfWords(jobs[0].document);
            QCOMPARE(pages.size(), 1);
            QCOMPARE(pages[0].size.toSize(), pdfPage.toSize());
        }
    }

    // A cancelled print first shows that the command sets the scaling by itself. A confirmed one
    // is then rendered to an image, and the inked area is compared with the window's content
    // scaled to the page's width.
    void windowPrintFitsTheContentImageIntoTheCorner()
    {
        DialogScript cancelled;
        PrintScript cancelledAnswers(cancelled);
        cancelledAnswers.printDialog(0, false);
        // Set to a value other than the expected one, so the comparison below can tell that the
        // command changed it, even though its dialog was cancelled.
        form->PrintScale = TForm1::poNone;
        Application::dispatch([&] { form->MMDruckeFensterClick(form); });
        QVERIFY(cancelled.done());
        QCOMPARE(form->PrintScale, TForm1::poPrintToFit);

        DialogScript script;

        PrintScript answers(script);
        answers.printDialog();
        Application::dispatch([&] { form->MMDruckeFensterClick(form); });
        QVERIFY(script.done());
        QVERIFY(script.boxes.isEmpty());
        const QList<KeptJob> jobs = cups->waitForJobs(1);
        QCOMPARE(jobs.size(), 1);
        QCOMPARE(jobs[0].title, kCaption);
        // Rendered at 72 dots per inch, one pixel per point.
        QProcess render;
        const QString prefix = cups->folder() + "/window";
        // With -singlefile pdftoppm adds no page number, so the image is the prefix followed by
        // ".png". The folder is the scheduler's temporary one.
        render.start("pdftoppm", {"-r", "72", "-png", "-singlefile", jobs[0].document, prefix});
        QVERIFY(render.waitForFinished(60000) && render.exitCode() == 0);
        const QImage page(prefix + ".png");
        QVERIFY(!page.isNull());
        const QSize content = form->centralWidget()->size();
        const double width = page.width();
        // Wider than the page's proportions: the image fills the page's width.
        QVERIFY(double(content.width()) / content.height() > width / page.height());
        // The height follows from the width scale: content of 800 x 400 on a page 595 pixels wide
        // gives 400 * 595 / 800 = 297.5, rounded to 298. The rectangle's right() is then 594 and
        // its bottom() 297, the last pixels covered.
        const QRect expected(0, 0, page.width(),
                             qRound(content.height() * width / content.width()));
        // The outermost pixels of the window's content must not be white, or the inked area comes
        // out smaller than the image. One pixel of difference is allowed at the left, top and
        // right edges and two at the bottom, where the height was rounded.
        const QRect inked = inkedArea(page);
        QVERIFY2(std::abs(inked.left()) <= 1 && std::abs(inked.top()) <= 1 &&
                     std::abs(inked.right() - expected.right()) <= 1 &&
                     std::abs(inked.bottom() - expected.bottom()) <= 2,
                 qPrintable(QString("inked %1,%2 %3x%4, expected %5x%6")
                                .arg(inked.x())
                                .arg(inked.y())
                                .arg(inked.width())
                                .arg(inked.height())
                                .arg(expected.width())
                                .arg(expected.height())));
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("trouble");
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("dialogShown");
        // The beginning of the expected message. One that ends in a space marks a row whose reason
        // is not spelled out; refusals() then demands that some text follows.
        QTest::addColumn<QString>("message");
        const QString none = QStringLiteral("Zur Zeit ist kein Standard-Drucker gewählt.");
        const QString invalid = QStringLiteral("Ausgewählter Drucker ist ungültig.");
        // clang-format off
        QTest::newRow("no printer: text print") << "no printer" << "text" << false << none;
        QTest::newRow("no printer: printer setup") << "no printer" << "setup" << false << none;
        QTest::newRow("no printer: window print") << "no printer" << "window" << false << none;
        QTest::newRow("no default printer") << "no default" << "text" << false << none;
        QTest::newRow("printer removed while the dialog is open") << "removed" << "text" << true << invalid;
        const QString rejecting = QStringLiteral("Das Drucksystem hat den Druckauftrag nicht angenommen: Ziel „Test“ akzeptiert keine Druckaufträge.");
        QTest::newRow("queue rejecting jobs") << "rejecting" << "text" << true << rejecting;
        QTest::newRow("queue rejecting jobs: window print") << "rejecting" << "window" << true << rejecting;
        QTest::newRow("job refused on hand-over") << "refused on hand-over" << "text" << true << "Das Drucksystem hat den Druckauftrag nicht angenommen: ";
        // The scheduler answers in HTTP alone; its IPP status still says success.
        QTest::newRow("job too large for the scheduler") << "request limit" << "text" << true << "Das Drucksystem hat den Druckauftrag nicht angenommen: Request Entity Too Large.";
        // clang-format on
    }
    // Brings about the trouble, runs the command and expects exactly one message and no job. Where
    // the queue "Test" still exists and is the default, the trouble is then removed and a text
    // print must succeed on the same form.
    void refusals()
    {
        QFETCH(QString, trouble);
        QFETCH(QString, command);
        QFETCH(bool, dialogShown);
        QFETCH(QString, message);
        // Troubles that exist before the command starts are made here. "no default" deletes the
        // default queue and adds it again without making it the default. "refused on hand-over"
        // closes the queue from the spooling callback, after the dialog was confirmed. "removed"
        // and "request limit" follow further down.
        if (trouble == "no printer")
            cups->removeAllQueues();
        else if (trouble == "no default")
            QVERIFY(cups->run("lpadmin", {"-p", "Test", "-E", "-D", "x"}) &&
                    cups->run("lpadmin", {"-x", "Test"}) && cups->addQueue("Test"));
        else if (trouble == "rejecting")
            QVERIFY(cups->run("cupsreject", {"Test"}));
        else if (trouble == "refused on hand-over")
            form->printer().setSpoolingCallback([&] { cups->run("cupsreject", {"Test"}); });
        bool limited = false;
        // The scheduler is shared by the later cases, and a failing check leaves this function
        // early. The guard lifts the limit on that path too.
        const auto noLimit = qScopeGuard([&] {
            if (limited)
                cups->setRequestLimit(0);
        });
        if (trouble == "request limit") {
            // A job of many pages, well past the limit.
            limited = true;
            // The flag is already set at this point, so the guard also acts when this call fails.
            QVERIFY2(cups->setRequestLimit(50000), qPrintable(cups->error()));
            std::string text;
            // The lines come to 58893 bytes as plain text: 8 for "Zeile ", CR and LF in each of
            // the 5000, plus 18893 digits. What the limit applies to is the request that carries
            // the drawn document.
            for (int i = 1; i <= 5000; ++i)
                text += "Zeile " + std::to_string(i) + "\r\n";
            form->RchEdtText->setText(text);
        }

        DialogScript script;

        PrintScript answers(script);
        if (trouble == "removed")
            answers.printDialog(0, true, -1, [&](QPrintDialog *) { cups->removeQueue("Test"); });
        else if (dialogShown)
            answers.printDialog();
        // Every row ends in one message box. It is scripted after the print dialog, since the
        // message comes once the dialog is closed, or at once where no dialog is shown.
        script.box();
        if (command == "text")
            Application::dispatch([&] { form->MMDruckeTextClick(form); });
        else if (command == "window")
            Application::dispatch([&] { form->MMDruckeFensterClick(form); });
        else
            Application::dispatch([&] { form->MMDruckereinrichtungClick(form); });
        QVERIFY(script.done());
        QCOMPARE(script.boxes.size(), 1);
        QVERIFY2(script.boxes[0].startsWith(message), qPrintable(script.boxes[0]));
        // For a message such as "... nicht angenommen: " the box must be longer than the prefix,
        // so an empty reason fails. Messages that end in a full stop pass through the second half
        // of the condition.
        QVERIFY(script.boxes[0].size() > message.size() || !message.endsWith(u' '));
        // The reason must not be a success text, which is what a status that still says success
        // would give when turned into words.
        QVERIFY2(!script.boxes[0].contains(QStringLiteral("Erfolg")) &&
                     !script.boxes[0].contains(QStringLiteral("success"), Qt::CaseInsensitive),
                 qPrintable(script.boxes[0]));
        QVERIFY(cups->waitUntilIdle());
        QCOMPARE(cups->jobs().size(), 0);
        if (command == "window")
            QCOMPARE(form->PrintScale, TForm1::poPrintToFit);
        // The printer object is idle again: once the queue takes jobs, printing works.
        if (trouble == "no printer" || trouble == "removed" || trouble == "no default")
            return;
        // Takes the place of the callback that closes the queue. Left in, that one would reject
        // jobs again in the middle of the print below.
        form->printer().setSpoolingCallback([] { QCoreApplication::processEvents(); });
        QVERIFY(cups->run("cupsenable", {"Test"}) && cups->run("cupsaccept", {"Test"}));
        if (limited) {
            // Cleared first, so that the guard does not set the limit a second time when the
            // function ends.
            limited = false;
            QVERIFY2(cups->setRequestLimit(0), qPrintable(cups->error()));
        }
        DialogScript next;
        PrintScript nextAnswers(next);
        nextAnswers.printDialog();
        Application::dispatch([&] { form->MMDruckeTextClick(form); });
        QVERIFY(next.done());
        QVERIFY2(next.boxes.isEmpty(), qPrintable(next.boxes.join(u'|')));
        QCOMPARE(cups->waitForJobs(1).size(), 1);
    }

    void commandDuringSpoolingIsRefusedAndTheJobGoesOn_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("text print") << "text";
        QTest::newRow("printer setup") << "setup";
        QTest::newRow("window print") << "window";
    }
    // Starts a second command from inside the first one's spooling. The second shows its dialog,
    // is refused with a message after being confirmed, and leaves the first job and the current
    // printer as they were.
    void commandDuringSpoolingIsRefusedAndTheJobGoesOn()
    {
        QFETCH(QString, command);
        QVERIFY(cups->addQueue("Zweiter"));
        int nested = 0;
        form->printer().setSpoolingCallback([&] {
            // The callback runs repeatedly, also while the nested command is under way. The
            // counter lets just the first call start that command; without it the calls would
            // start one command inside another.
            if (nested++ == 0)
                Application::dispatch([&] {
                    if (command == "text")
                        form->MMDruckeTextClick(form);
                    else if (command == "setup")
                        form->MMDruckereinrichtungClick(form);
                    else
                        form->MMDruckeFensterClick(form);
                });
            QCoreApplication::processEvents();
        });
        DialogScript script;
        PrintScript answers(script);
        // The first job's dialog, then the nested command's dialog, confirmed for another
        // printer, and its refusal.
        answers.printDialog();
        if (command == "setup")
            answers.printerSetup("Zweiter");
        else
            answers.printDialog();
        script.box();
        Application::dispatch([&] { form->MMDruckeTextClick(form); });
        QVERIFY(script.done());
        QCOMPARE(script.boxes, QStringList{QStringLiteral("Druckvorgang läuft.")});
        const QList<KeptJob> jobs = cups->waitForJobs(1);
        QCOMPARE(jobs.size(), 1);
        // Waiting for the scheduler to come to rest makes the count below final: the refused
        // command has not sent a job that is merely late.
        QVERIFY(cups->waitUntilIdle());
        QCOMPARE(cups->jobs().size(), 1);
        QCOMPARE(jobs[0].printer, QStringLiteral("Test"));
        const QList<PdfPage> pages = readPdfWords(jobs[0].document);
        QCOMPARE(pages.size(), 1);
        QStringList words;
        for (const PdfWord &word : pages[0].words)
            words << word.text;
        // The title and both lines of the editor, in order and once: the interruption neither lost
        // nor repeated any text of the first job.
        QCOMPARE(words, QStringList({"Quillora", "(V0.9)", "eins", "zwei"}));
        // The refused setup changed nothing: the next job goes to the same printer.
        QCOMPARE(form->printer().deviceSettings().printer, QStringLiteral("Test"));
    }

    // CUPS takes jobs for a paused queue and prints them once it is resumed.
    void pausedQueueTakesTheJob()
    {
        // cupsdisable stops a queue from printing but leaves it accepting jobs; cupsreject, used
        // in refusals(), is the one that turns them away.
        QVERIFY(cups->run("cupsdisable", {"Test"}));
        DialogScript script;
        PrintScript answers(script);
        answers.printDialog();
        printText(script);
        QVERIFY2(script.boxes.isEmpty(), qPrintable(script.boxes.join(u'|')));
        // The job is held by the scheduler while the backend has received nothing. Both counts are
        // needed to tell a held job from a lost or a printed one.
        QCOMPARE(cups->pendingJobs().size(), 1);
        QCOMPARE(cups->jobs().size(), 0);
        QVERIFY(cups->run("cupsenable", {"Test"}));
        const QList<KeptJob> jobs = cups->waitForJobs(1);
        QCOMPARE(jobs.size(), 1);
        QCOMPARE(jobs[0].title, kCaption);
    }

    // The current printer deleted since: the dialog opens on a printer that exists, shown as
    // chosen, and the job goes there.
    void removedPrinterLeavesTheChoiceToTheDialog()
    {
        DialogScript setup;
        PrintScript setupAnswers(setup);
        // Confirming the setup unchanged makes "Test" the current printer of the form before the
        // queue is deleted.
        setupAnswers.printerSetup();
        Application::dispatch([&] { form->MMDruckereinrichtungClick(form); });
        QVERIFY(setup.done());
        // The new queue becomes the default before the old one goes, so there is a default printer
        // for the dialog to fall back on.
        QVERIFY(cups->addQueue("Zweiter") && cups->setDefault("Zweiter") &&
                cups->removeQueue("Test"));
        QStringList offered;
        DialogScript script;
        PrintScript answers(script);
        answers.printDialog(0, true, -1, [&](QPrintDialog *dialog) {
            auto *printers = dialog->findChild<QComboBox *>(QStringLiteral("printers"));
            for (int i = 0; i < printers->count(); ++i)
                offered << printers->itemText(i);
        });
        printText(script);
        QVERIFY2(script.boxes.isEmpty(), qPrintable(script.boxes.join(u'|')));
        QCOMPARE(answers.seenPrinter, QStringLiteral("Zweiter"));
        QCOMPARE(offered, QStringList{"Zweiter"});
        const QList<KeptJob> jobs = cups->waitForJobs(1);
        QCOMPARE(jobs.size(), 1);
        QCOMPARE(jobs[0].printer, QStringLiteral("Zweiter"));
    }

    // The setup offers the printers that exist when it opens, not those of the first look: one
    // removed since is gone from the list, also when it was the current one, and the default
    // printer is shown chosen instead. With no printer left there is nothing to confirm.
    void setupOffersThePrintersThatExistNow()
    {
        // Three setups on one script, each answered just before it opens: with two printers, after
        // one was exchanged for another, and with none left. done() is checked after each, so an
        // unanswered dialog is noticed in its own round.
        QVERIFY(cups->addQueue("Zweiter"));
        DialogScript script;
        PrintScript answers(script);
        answers.printerSetup("Zweiter");
        Application::dispatch([&] { form->MMDruckereinrichtungClick(form); });
        QVERIFY(script.done());
        QCOMPARE(answers.seenPrinters, (QStringList{"Test", "Zweiter"}));

        // "Zweiter" was confirmed in the setup above and is therefore the current printer that
        // disappears. "Test" is still the default and has to be shown in its place.
        QVERIFY(cups->removeQueue("Zweiter") && cups->addQueue("Dritter"));
        // An empty name selects nothing, so seenPrinter reports the choice the setup made by
        // itself.
        answers.printerSetup(QString(), false);
        Application::dispatch([&] { form->MMDruckereinrichtungClick(form); });
        QVERIFY(script.done());
        // The expected list is in order of name, not of creation: "Dritter" was added after
        // "Test".
        QCOMPARE(answers.seenPrinters, (QStringList{"Dritter", "Test"}));
        QCOMPARE(answers.seenPrinter, QStringLiteral("Test"));
        QVERIFY(answers.seenConfirmable);

        cups->removeAllQueues();
        answers.printerSetup(QString(), false);
        Application::dispatch([&] { form->MMDruckereinrichtungClick(form); });
        QVERIFY(script.done());
        QCOMPARE(answers.seenPrinters, QStringList());
        QVERIFY(!answers.seenConfirmable);
        QCOMPARE(answers.seenNotice, QStringLiteral("Es ist kein Drucker eingerichtet."));
    }

    // The driver's own options under German labels: the PPD's German text where it has one,
    // ours for common options where not, the PPD's own text for the rest; each label with an
    // access key no other control of the setup has. Installed hardware is not offered.
    void printerOptionsInGermanWithAccessKeys_data()
    {
        QTest::addColumn<QString>("ppd");
        QTest::addColumn<bool>("withGerman");
        // The captions in the order the setup shows them, without ampersand and final character.
        // The comparison is exact, so an option that should not be offered, or one in another
        // place, fails the row.
        QTest::addColumn<QStringList>("labels");
        // clang-format off
        QTest::newRow("the driver's German") << "generpcl.ppd" << true << QStringList{"Auflösung", "Doppelseitiger Druck"};
        QTest::newRow("ours, the driver without German") << "generpcl.ppd" << false << QStringList{"Auflösung", "Beidseitig"};
        QTest::newRow("colour mode and media type") << "deskjet.ppd" << false << QStringList{"Farbmodus", "Auflösung", "Medientyp"};
        // Labels known to the program appear in German, such as "Dunkelheit"; the others, such as
        // "Print Rate", keep the text of the PPD.
        QTest::newRow("many, some unknown") << "zebra.ppd" << false << QStringList{"Auflösung", "Media Tracking", "Medientyp", "Dunkelheit", "Print Rate", "Label Top", "Print Mode", "Tear-Off Adjust Position", "Reprint After Error"};
        // clang-format on
    }
    // Sets up a queue on the sample driver, with or without its German texts, and compares the
    // option labels the setup shows. Two setups are opened, as the options have to appear both
    // when the printer is chosen in the dialog and when the dialog opens on it.
    void printerOptionsInGermanWithAccessKeys()
    {
        QFETCH(QString, ppd);
        QFETCH(bool, withGerman);
        QFETCH(QStringList, labels);
        QString path = cups->samplePpd(ppd);
        QVERIFY2(!path.isEmpty(), qPrintable(cups->error()));
        if (!withGerman) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QString text = QString::fromUtf8(file.readAll());
            // Removes whole lines that begin with "*de.", line break included. MultilineOption
            // lets the caret match at the start of each line instead of at the start of the text
            // alone.
            text.remove(QRegularExpression(QStringLiteral("^\\*de\\.[^\n]*\n"),
                                           QRegularExpression::MultilineOption));
            QVERIFY(!text.contains(u"*de."));
            // Written under another name, so the driver's own file keeps its German texts.
            path = cups->folder() + "/ohne-deutsch.ppd";
            QFile queue(path);
            QVERIFY(queue.open(QIODevice::WriteOnly) && queue.write(text.toUtf8()) > 0);
        }
        QVERIFY2(cups->addQueueWithPpd("Laser", path), qPrintable(cups->error()));
        DialogScript script;
        PrintScript answers(script);
        // Chosen in the dialog, then again with the dialog opening on it.
        for (const QString &chosen : {QStringLiteral("Laser"), QString()}) {
            answers.printerSetup(chosen);
            Application::dispatch([&] { form->MMDruckereinrichtungClick(form); });
            QVERIFY(script.done());
            QStringList shown;
            for (const QString &caption : answers.seenOptionLabels) {
                QVERIFY2(accessKeyOf(caption) != 0, qPrintable(caption));
                // "A&uflösung:" becomes "Auflösung": the ampersand goes, and so does the last
                // character, the colon.
                shown << QString(caption).remove(u'&').chopped(1);
            }
            QCOMPARE(shown, labels);
            QVERIFY2(answers.seenSharedAccessKeys.isEmpty(),
                     qPrintable(answers.seenSharedAccessKeys));
        }
    }

    // A text print that stops half way prints nothing and leaves the printer idle: "Abbrechen"
    // in its progress dialog (clicked, or Escape) says nothing, a failure is shown. Keys typed
    // by someone who thinks they are back in the editor, and closing the progress window, leave
    // the print going.
    void stoppedTextPrintLeavesNoJob_data()
    {
        // stray is what happens by accident while printing, empty for nothing; stop is how the
        // print is then really ended; boxes are the messages expected.
        QTest::addColumn<QString>("stray");
        QTest::addColumn<QString>("stop");
        QTest::addColumn<QStringList>("boxes");
        const QStringList none;
        // clang-format off
        QTest::newRow("Abbrechen in the progress dialog") << "" << "click" << none;
        QTest::newRow("Escape in the progress dialog") << "" << "Escape" << none;
        QTest::newRow("drawing fails after the document was begun") << "" << "fails" << QStringList{"Zeichnen fehlgeschlagen."};
        QTest::newRow("a space typed meanwhile") << "Space" << "click" << none;
        QTest::newRow("Enter typed meanwhile") << "Return" << "click" << none;
        QTest::newRow("the progress window closed") << "close" << "click" << none;
        // clang-format on
    }
    // The spooling callback plays the user: it sends the stray event once, lets the print go on
    // for some calls and then stops it, or throws in the failing row. Afterwards there must be no
    // job, no progress dialog and a printer ready for the next print.
    void stoppedTextPrintLeavesNoJob()
    {
        QFETCH(QString, stray);
        QFETCH(QString, stop);
        QFETCH(QStringList, boxes);
        std::string text;
        // Enough text for hundreds of pages, so the print is still running when the callback acts
        // and an immediate stop can be told from one at the end.
        for (int i = 1; i <= 40000; ++i)
            text += "Zeile " + std::to_string(i) + "\r\n";
        form->RchEdtText->setText(text);
        int pagesBegun = 0;
        // Holds -1 while a stray event is still to be sent and 0 when the row has none. Once the
        // event is sent it holds the count of callback calls at that moment.
        int strayAt = stray.isEmpty() ? 0 : -1;
        bool stopped = false;
        form->printer().setSpoolingCallback([&] {
            ++pagesBegun;
            // Thrown on the second call, when the document is already begun. The progress dialog
            // is not touched in this row, so stopped stays false.
            if (stop == "fails" && pagesBegun == 2)
                throw PrinterFailure("Zeichnen fehlgeschlagen");
            QProgressDialog *progress = nullptr;
            // Stays null until a progress dialog is visible; until then neither the stray event
            // nor the stop is sent.
            for (QProgressDialog *shown : form->findChildren<QProgressDialog *>())
                if (shown->isVisible())
                    progress = shown;
            if (progress && strayAt < 0) {
                // Where the keys go: the control with the keyboard focus.
                QWidget *focus = QApplication::focusWidget();
                QWidget *target = focus ? focus : progress;
                if (stray == "close") {
                    QCloseEvent close;
                    // sendEvent() delivers the close event directly, so it has been dealt with by
                    // the time the next line runs.
                    QApplication::sendEvent(progress, &close);
                } else if (stray == "Space") {
                    QTest::keyClick(target, Qt::Key_Space);
                } else {
                    QTest::keyClick(target, Qt::Key_Return);
                }
                // The stop waits for three more calls. An event sent on call 1 means a stop on
                // call 4; without a stray event the start value 0 allows it from call 3. A print
                // that ended on the stray event never gets there and leaves stopped false.
                strayAt = pagesBegun;
            } else if (progress && !stopped && strayAt >= 0 && pagesBegun >= strayAt + 3) {
                // The print went on after the stray key; now it is stopped for real.
                if (stop == "Escape") {
                    QTest::keyClick(progress, Qt::Key_Escape);
                    stopped = true;
                } else if (stop == "click") {
                    for (QPushButton *button : progress->findChildren<QPushButton *>())
                        if (button->text() == u"Abbrechen") {
                            QTest::mouseClick(button, Qt::LeftButton);
                            stopped = true;
                        }
                }
            }
            // The callback has to process the events itself, so that the progress dialog is shown
            // and the click or key is acted on while the print runs.
            QCoreApplication::processEvents();
        });
        DialogScript script;
        PrintScript answers(script);
        answers.printDialog();
        if (!boxes.isEmpty())
            script.box();
        printText(script);
        QCOMPARE(script.boxes, boxes);
        QCOMPARE(stopped, stop != u"fails");
        // Stopped at once, not after the last of its hundreds of pages.
        QVERIFY2(pagesBegun < strayAt + 6, qPrintable(QString::number(pagesBegun)));
        QVERIFY(!form->printer().printing());
        QVERIFY(cups->waitUntilIdle());
        QCOMPARE(cups->jobs().size(), 0);
        // Waits, since a dialog that is deleted later goes only when events are processed.
        QTRY_VERIFY(form->findChildren<QProgressDialog *>().isEmpty());

        // The callback above refers to local variables of this function and would go on acting on
        // the progress dialog. The next print needs one that does nothing but process events.
        form->printer().setSpoolingCallback([] { QCoreApplication::processEvents(); });
        form->RchEdtText->setText("eins");
        DialogScript next;
        PrintScript nextAnswers(next);
        nextAnswers.printDialog();
        printText(next);
        QVERIFY2(next.boxes.isEmpty(), qPrintable(next.boxes.join(u'|')));
        QCOMPARE(cups->waitForJobs(1).size(), 1);
    }

    // The job's spool file lives in the temporary folder; when it cannot be written the message
    // says so with the system's reason, and nothing is printed.
    void spoolFileNotWritten_data()
    {
        QTest::addColumn<QString>("trouble");
        // The errno value whose text the message must carry.
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("lines");
        QTest::newRow("temporary folder is not a folder") << "not a folder" << ENOTDIR << 2;
        QTest::newRow("writing stops half way") << "size limit" << EFBIG << 2;
        // The drawn document has to outgrow the 64 KB of the small file system, hence far more
        // lines than in the other rows.
        QTest::newRow("temporary folder runs full") << "full" << ENOSPC << 8000;
    }
    // Breaks the place where the spool file is written, runs the text print and expects one
    // message with the system's reason. Environment, file size limit and signal handling belong to
    // the whole process, so they are changed just around the command.
    void spoolFileNotWritten()
    {
        QFETCH(QString, trouble);
        QFETCH(int, error);
        QFETCH(int, lines);
        // A small file system of its own: mounting one needs root.
        QTemporaryDir small;
        if (trouble == "full") {
            if (::geteuid() != 0)
                QSKIP("a full temporary folder needs a small tmpfs, which only root may mount");
            QVERIFY(small.isValid());
            QVERIFY(cups->run("mount", {"-t", "tmpfs", "-o", "size=64k", "tmpfs", small.path()}));
        }
        // Declared after the folder, the guard runs before the folder's destructor: the file
        // system is unmounted first, and the empty folder can then be deleted.
        const auto unmount = qScopeGuard([&] {
            if (trouble == "full")
                cups->run("umount", {small.path()});
        });
        // A null array means that the variable was not set, which differs from set but empty. The
        // end of the case uses this to decide between removing the variable and restoring it.
        const QByteArray tmp = qgetenv("TMPDIR");
        QTemporaryFile notAFolder;
        // The file gets its name on opening. This happens while the temporary folder is still the
        // usual one.
        QVERIFY(notAFolder.open());
        rlimit limit{};
        QVERIFY(::getrlimit(RLIMIT_FSIZE, &limit) == 0);
        // A first job, so that the fonts and the like are found before the trouble begins.
        DialogScript first;
        PrintScript firstAnswers(first);
        firstAnswers.printDialog();
        printText(first);
        QCOMPARE(cups->waitForJobs(1).size(), 1);
        cups->clearJobs();

        DialogScript script;
        PrintScript answers(script);
        answers.printDialog();
        script.box();
        // Writing past the file size limit raises SIGXFSZ, which ends the process by default. With
        // the signal ignored the write fails with EFBIG instead, which is the error this row is
        // about.
        const auto signalBefore = std::signal(SIGXFSZ, SIG_IGN);
        std::string text;
        for (int i = 1; i <= lines; ++i)
            text += "Zeile " + std::to_string(i) + "\r\n";
        form->RchEdtText->setText(text);
        if (trouble == "not a folder") {
            // The path of a regular file: creating a file below it fails with ENOTDIR.
            qputenv("TMPDIR", notAFolder.fileName().toLocal8Bit());
        } else if (trouble == "full") {
            qputenv("TMPDIR", small.path().toLocal8Bit());
        } else {
            rlimit small = limit;
            // Lowers the soft limit to 2000 bytes and keeps the hard one, so the process may raise
            // it again afterwards.
            small.rlim_cur = 2000;
            QVERIFY(::setrlimit(RLIMIT_FSIZE, &small) == 0);
        }
        Application::dispatch([&] { form->MMDruckeTextClick(form); });
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // Restored after the limit: the other way round, a write in between could still exceed
        // 2000 bytes and end the process.
        std::signal(SIGXFSZ, signalBefore);
        if (tmp.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", tmp);
        QVERIFY(script.done());
        // The reason comes from strerror() in the test as well, so the comparison holds in
        // whatever language the C library answers.
        QCOMPARE(script.boxes,
                 QStringList{QStringLiteral("Der Druckauftrag kann nicht geschrieben werden. %1.")
                                 .arg(QString::fromLocal8Bit(std::strerror(error)))});
        QVERIFY(!form->printer().printing());
        QVERIFY(cups->waitUntilIdle());
        QCOMPARE(cups->jobs().size(), 0);
    }

    // Last: the scheduler does not come back. The setup on the printer current before says so.
    void schedulerNotAnsweringIsASystemError()
    {
        // The first setup runs while the scheduler still answers and shows no notice. The notice
        // seen after the stop is therefore due to the stop.
        DialogScript setup;
        PrintScript setupAnswers(setup);
        setupAnswers.printerSetup(QString(), false);
        Application::dispatch([&] { form->MMDruckereinrichtungClick(form); });
        QVERIFY(setup.done());
        QCOMPARE(setupAnswers.seenNotice, QString());
        cups->stop();
        setupAnswers.printerSetup(QString(), false);
        Application::dispatch([&] { form->MMDruckereinrichtungClick(form); });
        QVERIFY(setup.done());
        QCOMPARE(setupAnswers.seenPrinters, QStringList());
        // The fixed part has 33 characters, so more than 34 means that at least two characters of
        // a reason follow it.
        QVERIFY2(setupAnswers.seenNotice.startsWith(u"Das Drucksystem antwortet nicht: ") &&
                     setupAnswers.seenNotice.size() > 34,
                 qPrintable(setupAnswers.seenNotice));
        // A new form, to see the text print fail where no setup has run before. The old one is
        // destroyed by this assignment, so form must be set again before it is used.
        shown = std::make_unique<ShownForm>();
        form = shown->form.get();
        QVERIFY(shown->active());
        DialogScript script;
        // Just the message is scripted, no print dialog: the command has to fail before it would
        // show one.
        script.box();
        Application::dispatch([&] { form->MMDruckeTextClick(form); });
        QVERIFY(script.done());
        QCOMPARE(script.boxes.size(), 1);
        QVERIFY2(script.boxes[0].startsWith("Systemfehler.  Code: "), qPrintable(script.boxes[0]));
        // The message has more than one line: after the code comes a line break and further text
        // may follow.
        QVERIFY(script.boxes[0].contains("\r\n"));
    }
};

// Supplies main() with the application object that initTestCase() passes on as qApp. The generated
// code included below is needed here because the class with Q_OBJECT is declared in a source file
// and not in a header.
QTEST_MAIN(PrintJobsTest)
#include "tst_printjobs.moc"

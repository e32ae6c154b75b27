// The printer object on a printing system kept in memory: finding the default printer, the job
// state with its refusals, the font sizes on the printer's resolution and the spooling callback.
#include "platform/app/Failures.h"
#include "platform/print/Printer.h"
#include "support/MemoryPrintingSystem.h"

#include <QtTest>
#include <functional>

namespace {

// The message of the failure an action throws, or "" when it throws none.
QString failureOf(const std::function<void()> &action)
{
    // Just PlatformFailure is turned into text. Any other exception passes through to QtTest, so
    // an unexpected kind of error can't be mistaken for a refusal. A PlatformFailure with an empty
    // message would look the same as no failure.
    try {
        action();
    } catch (const PlatformFailure &failure) {
        return QString::fromStdString(failure.message());
    }
    return QString();
}

} // namespace

// QtTest calls init before and cleanup after each test function, and for functions with a _data
// partner around each row. Every row therefore starts with a new printer, and no job, font or
// chosen printer carries over.
class PrinterTest : public QObject {
    Q_OBJECT
    MemoryPrintingSystem *system = nullptr;
    // Owns the printing system too, once init has moved it in. The raw pointer above is a view
    // into it and dangles as soon as this is reset.
    std::unique_ptr<Printer> printer;

private slots:
    void init()
    {
        auto memory = std::make_unique<MemoryPrintingSystem>();
        // The pointer has to be taken before the move below, which leaves memory null. Through it
        // the tests change the system's answers and read the recorded jobs while the printer owns
        // it.
        system = memory.get();
        system->printers = {QStringLiteral("Laser"), QStringLiteral("Tinte")};
        system->defaultAnswer.name = QStringLiteral("Laser");
        printer = std::make_unique<Printer>(std::move(memory));
        printer->setSpoolingCallback([] {});
    }
    // Also runs after the test that has already reset the printer itself; resetting an empty
    // unique_ptr does nothing.
    void cleanup() { printer.reset(); }

    void findsTheDefaultPrinter_data()
    {
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QString>("defaultName");
        QTest::addColumn<bool>("questionFails");
        QTest::addColumn<int>("errorCode");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("failure");
        const QStringList two{"Laser", "Tinte"};
        const QString none = QStringLiteral("Zur Zeit ist kein Standard-Drucker gewählt");
        // clang-format off
        QTest::newRow("installed default") << two << "Tinte" << false << 0 << "Tinte" << "";
        // The expected name is spelled as in the installed list, not as in the system's answer:
        // "tINTE" has to come back as "Tinte".
        QTest::newRow("name matched without regard to case") << two << "tINTE" << false << 0 << "Tinte" << "";
        QTest::newRow("no printer installed") << QStringList() << "" << false << 0 << "" << none;
        QTest::newRow("no default printer") << two << "" << false << 0 << "" << none;
        // A default that is named but not installed gives the same message as no default and as an
        // empty list, so callers can't tell the three apart by the text.
        QTest::newRow("default not installed") << two << "Weg" << false << 0 << "" << none;
        // With a non-zero number the message is made of the number, a line break and the system's
        // own text.
        QTest::newRow("question fails with a number") << two << "" << true << 1282 << "" << "Systemfehler.  Code: 1282.\r\nkaputt";
        // Number 0 means there is no system error to report: the general message is expected, and
        // "kaputt", which the answer still carries, must not show up in it.
        QTest::newRow("question fails without a number") << two << "" << true << 0 << "" << QStringLiteral("Ein Aufruf einer Betriebssystemfunktion ist fehlgeschlagen");
        // clang-format on
    }
    void findsTheDefaultPrinter()
    {
        QFETCH(QStringList, installed);
        QFETCH(QString, defaultName);
        QFETCH(bool, questionFails);
        QFETCH(int, errorCode);
        QFETCH(QString, current);
        QFETCH(QString, failure);
        // Has to be in place before the first deviceSettings() call, because the printer reads the
        // list a single time and keeps it.
        system->printers = installed;
        system->defaultAnswer = {defaultName, questionFails, errorCode, QStringLiteral("kaputt")};
        QString found;
        // When the lookup throws, the assignment never happens and found stays empty, which is why
        // the failing rows expect "" as the current printer.
        QCOMPARE(failureOf([&] { found = printer->deviceSettings().printer; }), failure);
        QCOMPARE(found, current);
    }

    void failedLookupIsTriedAgainOnTheListReadOnce()
    {
        // "Neu" is not among the two printers from init, so this first lookup reads the list and
        // fails on it.
        system->defaultAnswer.name = QStringLiteral("Neu");
        QCOMPARE(failureOf([&] { printer->deviceSettings(); }),
                 QStringLiteral("Zur Zeit ist kein Standard-Drucker gewählt"));
        // A printer installed while the program runs is not found until the next start...
        system->printers << QStringLiteral("Neu");
        QCOMPARE(failureOf([&] { printer->deviceSettings(); }),
                 QStringLiteral("Zur Zeit ist kein Standard-Drucker gewählt"));
        // ...while a new default among the known printers is.
        system->defaultAnswer.name = QStringLiteral("Tinte");
        QCOMPARE(printer->deviceSettings().printer, QStringLiteral("Tinte"));
        // Three lookups, two of them failed, and still one read: a failure keeps the list but not
        // the outcome, so the default is asked for again each time.
        QCOMPARE(system->printerListReads, 1);
    }

    void refusesOutOfState_data()
    {
        QTest::addColumn<bool>("printing");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("failure");
        const QString notPrinting = QStringLiteral("Der Drucker druckt aktuell nicht");
        const QString busy = QStringLiteral("Druckvorgang läuft");
        // clang-format off
        QTest::newRow("draw while idle") << false << "drawText" << notPrinting;
        QTest::newRow("measure while idle") << false << "textHeight" << notPrinting;
        QTest::newRow("image while idle") << false << "drawImage" << notPrinting;
        QTest::newRow("new page while idle") << false << "newPage" << notPrinting;
        QTest::newRow("end while idle") << false << "endDocument" << notPrinting;
        QTest::newRow("begin while printing") << true << "beginDocument" << busy;
        QTest::newRow("dialog confirmed while printing") << true << "takeSettings" << busy;
        // clang-format on
    }
    void refusesOutOfState()
    {
        QFETCH(bool, printing);
        QFETCH(QString, operation);
        QFETCH(QString, failure);
        const std::map<QString, std::function<void()>> operations{
            {"drawText", [&] { printer->drawText(1, 2, "x"); }},
            {"textHeight", [&] { printer->textHeight("x"); }},
            {"drawImage",
             [&] { printer->drawImage(QRect(0, 0, 2, 2), QImage(2, 2, QImage::Format_RGB32)); }},
            {"newPage", [&] { printer->newPage(); }},
            {"endDocument", [&] { printer->endDocument(); }},
            {"beginDocument", [&] { printer->beginDocument(); }},
            {"takeSettings",
             [&] {
                 // Names a printer other than the current "Laser", so settings taken over in spite
                 // of the refusal would show in the check of the printer's name below.
                 DeviceSettings other;
                 other.printer = "Tinte";
                 printer->takeSettings(other);
             }},
        };
        // Leaves one drawing in the open job. The count of exactly one at the end then shows that
        // the refused call neither lost it nor added another.
        if (printing) {
            printer->beginDocument();
            printer->drawText(10, 20, "vorher");
        }
        QCOMPARE(failureOf(operations.at(operation)), failure);
        // Nothing changed: an open job goes on to its end on the same printer.
        QCOMPARE(printer->printing(), printing);
        QCOMPARE(printer->deviceSettings().printer, QStringLiteral("Laser"));
        if (printing) {
            printer->endDocument();
            QCOMPARE(system->jobs.size(), std::size_t(1));
            QVERIFY(system->jobs[0].handedOver);
            QCOMPARE(system->jobs[0].drawings.size(), std::size_t(1));
        } else {
            QVERIFY(system->jobs.empty());
        }
    }

    void failingPrinterLeavesTheStateIdle_data()
    {
        QTest::addColumn<QString>("trouble");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<int>("jobsHandedOver");
        // clang-format off
        QTest::newRow("printer will not open") << "notOpening" << QStringLiteral("Ausgewählter Drucker ist ungültig") << 0;
        QTest::newRow("printer removed since it became current") << "removed" << QStringLiteral("Ausgewählter Drucker ist ungültig") << 0;
        QTest::newRow("job refused on hand-over") << "refusing" << "abgelehnt: Warteschlange voll" << 0;
        // clang-format on
    }
    void failingPrinterLeavesTheStateIdle()
    {
        QFETCH(QString, trouble);
        QFETCH(QString, failure);
        QFETCH(int, jobsHandedOver);
        // Makes "Laser" current before the trouble starts. Without this the "removed" row would
        // fail in the search for a default printer, with a different message, instead of on the
        // printer already chosen.
        printer->deviceSettings();
        if (trouble == "notOpening")
            system->notOpening << "Laser";
        else if (trouble == "removed")
            system->printers.removeAll("Laser");
        else
            system->refusalText = "abgelehnt: Warteschlange voll";
        printer->setTitle("Titel");
        // Both calls share one action since the trouble may strike at either. If beginDocument
        // throws, endDocument is not reached; a job refused on hand-over has been begun first.
        QCOMPARE(failureOf([&] {
                     printer->beginDocument();
                     printer->endDocument();
                 }),
                 failure);
        QVERIFY(!printer->printing());
        // Counts hand-overs rather than entries, so the check holds whether or not a failed
        // attempt leaves a job in the list.
        QCOMPARE(int(std::count_if(system->jobs.begin(), system->jobs.end(),
                                   [](const auto &job) { return job.handedOver; })),
                 jobsHandedOver);
        // The next job finds the printer idle.
        system->notOpening.clear();
        // All three troubles are undone whatever the row was; for "removed" this puts the printer
        // back under the same name.
        system->printers = QStringList{"Laser"};
        system->refusalText.clear();
        printer->beginDocument();
        printer->endDocument();
        QVERIFY(system->jobs.back().handedOver);
    }

    void abandonedJobPrintsNothing()
    {
        printer->beginDocument();
        printer->drawText(250, 250, "halb");
        printer->abandonDocument();
        QVERIFY(!printer->printing());
        // Abandoned and handed over are recorded separately, so both are checked: the job must be
        // marked as dropped and must also never have reached the queue.
        QVERIFY(system->jobs[0].abandoned);
        QVERIFY(!system->jobs[0].handedOver);
    }

    void copiesNeedTheSettingsRecord()
    {
        printer->setCopies(3);
        QCOMPARE(printer->deviceSettings().copies, 3);
        DeviceSettings bare;
        bare.printer = "Tinte";
        // Marks "Tinte" as having no settings record before it is chosen. Choosing it still
        // succeeds; the failure comes when the copies are set, and the printer stays chosen
        // afterwards.
        system->withoutSettings << "Tinte";
        printer->takeSettings(bare);
        QCOMPARE(failureOf([&] { printer->setCopies(2); }),
                 QStringLiteral("Operation auf ausgewähltem Drucker nicht verfügbar"));
        QCOMPARE(printer->deviceSettings().printer, QStringLiteral("Tinte"));
    }

    void typeKeepsItsSizeInPoints_data()
    {
        QTest::addColumn<int>("resolution");
        QTest::addColumn<int>("points");
        QTest::addColumn<int>("emHeight");
        // clang-format off
        QTest::newRow("caption at 600 dpi") << 600 << 12 << 100;
        QTest::newRow("lines at 600 dpi") << 600 << 10 << 83;
        QTest::newRow("caption at 300 dpi") << 300 << 12 << 50;
        QTest::newRow("lines at 300 dpi, a half going up") << 300 << 10 << 42;
        QTest::newRow("lines at 1200 dpi") << 1200 << 10 << 167;
        // clang-format on
    }
    void typeKeepsItsSizeInPoints()
    {
        QFETCH(int, resolution);
        QFETCH(int, points);
        QFETCH(int, emHeight);
        system->resolution = resolution;
        // Set on the screen before the job, converted when the job begins...
        printer->setFontSize(points);
        printer->beginDocument();
        // The font holds the em height as a negative number, hence the sign in each comparison.
        QCOMPARE(printer->font().height, -emHeight);
        printer->drawText(250, 250, "vorher");
        // ...and set while the job is open.
        printer->setFontSize(points);
        printer->drawText(250, 550, "danach");
        printer->endDocument();
        const auto &drawings = system->jobs[0].drawings;
        QCOMPARE(drawings[0].font.height, -emHeight);
        QCOMPARE(drawings[1].font.height, -emHeight);
        // The size is still reported in points after the job, not in the printer's units it was
        // converted to.
        QCOMPARE(printer->fontSize(), points);
    }

    void nestedCommandDuringSpoolingIsRefused()
    {
        QStringList nested;
        printer->setSpoolingCallback([&] {
            nested << failureOf([&] { printer->beginDocument(); });
            // Even empty settings get the busy message, so the open job is what refuses them, not
            // their content.
            nested << failureOf([&] { printer->takeSettings(DeviceSettings{}); });
        });
        printer->beginDocument();
        printer->drawText(250, 550, "Seite 1");
        printer->newPage();
        printer->drawText(250, 550, "Seite 2");
        printer->endDocument();
        const QString busy = QStringLiteral("Druckvorgang läuft");
        // The callback runs twice over this two-page job and notes two refusals each time, which
        // makes four.
        QCOMPARE(nested, QStringList({busy, busy, busy, busy}));
        QCOMPARE(system->jobs.size(), std::size_t(1));
        QCOMPARE(system->jobs[0].pages, 2);
        // Pages of drawings count from 0, so the last drawing of a two-page job is on page 1.
        QCOMPARE(system->jobs[0].drawings.back().page, 1);
        QVERIFY(system->jobs[0].handedOver);
    }

    void endingTheRunHandsOverAnOpenJob()
    {
        printer->beginDocument();
        printer->drawText(250, 250, "offen");
        // The system goes with the printer object; its count of hand-overs stays readable.
        const std::shared_ptr<int> handOvers = system->handOvers;
        // From here on system points to a destroyed object, so the shared counter copied above is
        // all that may still be read.
        printer.reset();
        QCOMPARE(*handOvers, 1);
    }
};

// Supplies main() for the test program. As the class with Q_OBJECT is defined in a .cpp file, its
// moc output has to be included after it, or the program won't link.
QTEST_MAIN(PrinterTest)
#include "tst_printer.moc"

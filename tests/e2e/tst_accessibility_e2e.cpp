// The program on a desktop with its accessibility bus, read as a screen reader reads it: the
// status panel's "Zeichenanzahl (inkl. CR/LF):" and its value, which follows what the user types.
#include "support/DesktopSession.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString kCount = QStringLiteral("Zeichenanzahl (inkl. CR/LF):");
const QString kLines = QStringLiteral("Zeilenanzahl:");

} // namespace

class AccessibilityE2eTest : public QObject {
    Q_OBJECT
    // The session's own runtime folder keeps its accessibility bus apart from any other.
    QTemporaryDir runtime;
    QProcess sessionBus;
    QString busAddress;
    DesktopSession desktop;

    QProcessEnvironment sessionEnvironment() const
    {
        QProcessEnvironment env;
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        if (!busAddress.isEmpty())
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
        return env;
    }

    // The program started with the accessibility bridge on, on the test's own buses.
    bool startProgramHeard()
    {
        QProcessEnvironment env = sessionEnvironment();
        env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        return desktop.startProgram(env);
    }

    // A file opened as a user does: "Öffnen", its name, Enter.
    void openThroughTheDialog(const QString &path)
    {
        // The item's letter once the menu is shown: on a busy machine a key sent sooner is lost.
        QVERIFY2(desktop.menuCommand(QStringLiteral("alt+d"), QStringLiteral("odiaeresis")),
                 "the menu did not open");
        const QString dialog = desktop.waitForWindow(QStringLiteral("^Öffnen$"));
        QVERIFY2(!dialog.isEmpty(), "the open dialog did not appear");
        QVERIFY(desktop.waitForActive(dialog));
        desktop.keys({QStringLiteral("ctrl+a")});
        desktop.type(path);
        desktop.keys({QStringLiteral("Return")});
        QVERIFY2(desktop.waitForGone(QStringLiteral("^Öffnen$")), "the open dialog stayed");
    }

    QProcessEnvironment withSystem(const QProcessEnvironment &extra) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString &key : extra.keys())
            env.insert(key, extra.value(key));
        env.insert(QStringLiteral("DISPLAY"), desktop.display());
        return env;
    }

    // A session bus of the test's own, and the accessibility bus started on it, as a desktop
    // session starts them before any program.
    bool startBuses()
    {
        sessionBus.setProcessEnvironment(withSystem(sessionEnvironment()));
        DesktopSession::dieWithParent(sessionBus);
        sessionBus.start(QStringLiteral("dbus-daemon"),
                         {QStringLiteral("--session"), QStringLiteral("--nofork"),
                          QStringLiteral("--print-address=1")});
        if (!sessionBus.waitForStarted(3000))
            return false;
        QElapsedTimer waited;
        waited.start();
        while (!sessionBus.canReadLine() && waited.elapsed() < 5000)
            sessionBus.waitForReadyRead(100);
        busAddress = QString::fromUtf8(sessionBus.readLine()).trimmed();
        if (busAddress.isEmpty())
            return false;
        QProcess ask;
        ask.setProcessEnvironment(withSystem(sessionEnvironment()));
        ask.setStandardOutputFile(QProcess::nullDevice());
        DesktopSession::dieWithParent(ask);
        ask.start(QStringLiteral("dbus-send"),
                  {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                   QStringLiteral("--dest=org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                   QStringLiteral("org.a11y.Bus.GetAddress")});
        return ask.waitForFinished(10000) && ask.exitStatus() == QProcess::NormalExit &&
               ask.exitCode() == 0;
    }

    // What a screen reader reads for each caption: the label after it. Empty when the program
    // is not (yet) on the accessibility bus.
    QMap<QString, QString> readStatus(const QStringList &captions = {kCount, kLines})
    {
        QProcess reader;
        reader.setProcessEnvironment(withSystem(sessionEnvironment()));
        reader.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        DesktopSession::dieWithParent(reader);
        reader.start(QStringLiteral("/usr/bin/python3"),
                     QStringList{QFINDTESTDATA("atspi_status.py"), QStringLiteral("quillora")} +
                         captions);
        if (!reader.waitForFinished(10000)) {
            DesktopSession::stop(reader);
            return {};
        }
        QMap<QString, QString> read;
        for (const QString &line : QString::fromUtf8(reader.readAllStandardOutput()).split(u'\n')) {
            const qsizetype tab = line.indexOf(u'\t');
            if (tab > 0)
                read.insert(line.left(tab), line.mid(tab + 1));
        }
        return read;
    }

    // Every check box, text field and label as a screen reader finds it, in tree order: its
    // kind, name, state (tick or focus) and the names of what labels it.
    struct Control {
        QString kind;
        QString name;
        QString tick; // "ticked", "unticked"; "focused" for a focused text field
        QStringList labels;
    };
    QList<Control> readControls()
    {
        QProcess reader;
        reader.setProcessEnvironment(withSystem(sessionEnvironment()));
        reader.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        DesktopSession::dieWithParent(reader);
        reader.start(QStringLiteral("/usr/bin/python3"),
                     {QFINDTESTDATA("atspi_status.py"), QStringLiteral("--controls"),
                      QStringLiteral("quillora")});
        if (!reader.waitForFinished(20000)) {
            DesktopSession::stop(reader);
            return {};
        }
        QList<Control> controls;
        for (const QString &line : QString::fromUtf8(reader.readAllStandardOutput()).split(u'\n')) {
            const QStringList fields = line.split(u'\t');
            if (fields.size() == 4)
                controls.append(
                    {fields[0], fields[1], fields[2], fields[3].split(u'|', Qt::SkipEmptyParts)});
        }
        return controls;
    }
    QString tickOf(const QString &item)
    {
        for (const Control &control : readControls())
            if (control.kind == u"check box" && control.name == item)
                return control.tick;
        return QStringLiteral("not found");
    }

    // Reads until the count shows `count`, or the time is up; the last reading.
    QMap<QString, QString> readUntil(const QString &count, int timeoutMs = 10000)
    {
        QMap<QString, QString> read;
        QElapsedTimer waited;
        waited.start();
        do {
            read = readStatus();
            if (read.value(kCount) == count)
                break;
            QThread::msleep(100);
        } while (waited.elapsed() < timeoutMs);
        return read;
    }

    // The listener's next line, without its line break; empty when none comes in time.
    static QString nextLine(QProcess &process, int timeoutMs = 10000)
    {
        QElapsedTimer waited;
        waited.start();
        while (!process.canReadLine() && waited.elapsed() < timeoutMs &&
               process.state() != QProcess::NotRunning)
            process.waitForReadyRead(100);
        return QString::fromUtf8(process.readLine()).trimmed();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(runtime.isValid());
        QVERIFY2(desktop.start(), qPrintable(desktop.error()));
        QVERIFY2(startBuses(), "no session bus with an accessibility bus came up");
        QVERIFY2(startProgramHeard(), "the program's window did not appear");
    }
    void cleanupTestCase()
    {
        DesktopSession::stop(desktop.program);
        DesktopSession::stop(sessionBus);
    }

    void countIsReadAndFollowsTyping()
    {
        const QMap<QString, QString> start = readUntil(QStringLiteral("0"));
        QVERIFY2(start.contains(kCount), "the program is not on the accessibility bus");
        QCOMPARE(start.value(kCount), QStringLiteral("0"));
        QCOMPARE(start.value(kLines), QStringLiteral("1"));
        QCOMPARE(start.value(QStringLiteral("editor")), QStringLiteral("Text"));

        // A screen reader that stays on the bus learns each new value from the program itself.
        QProcess listener;
        listener.setProcessEnvironment(withSystem(sessionEnvironment()));
        listener.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        DesktopSession::dieWithParent(listener);
        listener.start(QStringLiteral("/usr/bin/python3"),
                       {QFINDTESTDATA("atspi_status.py"), QStringLiteral("--watch"),
                        QStringLiteral("60"), QStringLiteral("quillora"), kCount});
        QVERIFY(listener.waitForStarted(5000));
        QCOMPARE(nextLine(listener), QStringLiteral("value\t0"));

        struct Typing {
            const char *keys; // typed text, or an xdotool key name after "key:"
            const char *count;
            const char *lines;
        };
        // clang-format off
        const Typing steps[] = {
            {"abc", "3", "1"},
            {"key:Return", "5", "1"},
            {"xy", "7", "2"},
            {"key:BackSpace", "6", "2"},
        };
        // clang-format on
        for (const Typing &step : steps) {
            const QString keys = QString::fromUtf8(step.keys);
            const QString count = QString::fromUtf8(step.count);
            if (keys.startsWith(QLatin1String("key:")))
                desktop.keys({keys.mid(4)});
            else
                desktop.type(keys);
            QString announced;
            do
                announced = nextLine(listener);
            while (!announced.isEmpty() && announced != "changed\t" + count);
            QVERIFY2(
                !announced.isEmpty(),
                qPrintable(QStringLiteral("after %1 no count %2 was announced").arg(keys, count)));
            const QMap<QString, QString> read = readUntil(count);
            QCOMPARE(read.value(kCount), count);
            QCOMPARE(read.value(kLines), QString::fromUtf8(step.lines));
        }
        DesktopSession::stop(listener);
    }

    // Each value is read under its own caption, not only under the panel's title.
    void valuesAreLabelledByTheirCaptions()
    {
        const QStringList captions = {
            "Dateipfad (komplett):",          "Dateipfad (ohne Dateiname):",
            "Dateiname (inkl. Dateiendung):", "Dateiendung:",
            "Datei bisher gespeichert?",      "Letzte Änderung gespeichert?",
            "Zeichenanzahl (inkl. CR/LF):",   "Zeilenanzahl:",
            "Einfügen-Modus aktiviert?",      "Feststelltaste aktiviert?"};
        const QList<Control> controls = readControls();
        QStringList labelledValues;
        QString caption;
        for (const Control &control : controls) {
            if (control.kind != u"label")
                continue;
            if (!caption.isEmpty()) {
                QVERIFY2(control.labels.value(0) == caption,
                         qPrintable(QStringLiteral("the value \"%1\" after \"%2\" is labelled by "
                                                   "\"%3\"")
                                        .arg(control.name, caption, control.labels.join(u'|'))));
                labelledValues << caption;
                caption.clear();
            } else if (captions.contains(control.name)) {
                caption = control.name;
            }
        }
        QCOMPARE(labelledValues, captions);
    }

    // The two items of "Ansicht" are read with their tick, set or not, as the user switches
    // them with the keyboard.
    void viewItemsAreReadWithTheirTick()
    {
        const QString wrap = QStringLiteral("Automatischer Zeilenumbruch");
        const QString locked = QStringLiteral("Textbearbeitung sperren");
        QCOMPARE(tickOf(wrap), QStringLiteral("ticked"));
        QCOMPARE(tickOf(locked), QStringLiteral("unticked"));
        for (const char *tick : {"ticked", "unticked"}) {
            desktop.keys({QStringLiteral("alt+a"), QStringLiteral("t")});
            QString read;
            DesktopSession::waitUntil([&] {
                read = tickOf(locked);
                return read == QLatin1String(tick);
            });
            QCOMPARE(read, QString::fromLatin1(tick));
            QCOMPARE(tickOf(wrap), QStringLiteral("ticked"));
        }
    }

    // The font dialog's name fields are read by their captions.
    void fontFieldsAreNamed()
    {
        desktop.keys({QStringLiteral("alt+f"), QStringLiteral("Return")});
        const QString dialog = desktop.waitForWindow(QStringLiteral("^Schriftart auswählen$"));
        QVERIFY2(!dialog.isEmpty(), "the font dialog did not appear");
        QStringList fields;
        DesktopSession::waitUntil([&] {
            fields.clear();
            for (const Control &control : readControls())
                if (control.kind == u"text" && control.name != u"Text")
                    fields << control.name;
            return fields.size() >= 4;
        });
        desktop.keys({QStringLiteral("Escape")});
        QVERIFY(desktop.waitForGone(QStringLiteral("^Schriftart auswählen$")));
        QCOMPARE(fields, (QStringList{"Schriftart", "Schriftstil", "Größe", "Beispiel"}));
    }

    // After a command chosen with the keyboard, and after its dialog, a letter typed goes into
    // the editor; it does not open the menu with that letter ("a": "Ansicht"). Alt tapped
    // before Alt with a menu's letter once left the focus on the menu bar.
    void typingAfterAMenuCommandGoesIntoTheEditor_data()
    {
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<QString>("dialog");
        // clang-format off
        QTest::newRow("Öffnen by its letters") << QStringList{"alt+d", "odiaeresis"} << "^Öffnen$";
        QTest::newRow("Öffnen, Alt tapped first") << QStringList{"alt", "alt+d", "odiaeresis"} << "^Öffnen$";
        QTest::newRow("Schrift, Alt tapped first") << QStringList{"alt", "alt+f", "s"} << "^Schriftart auswählen$";
        QTest::newRow("no dialog, Alt tapped first") << QStringList{"alt", "alt+a", "t"} << "";
        // clang-format on
    }
    void typingAfterAMenuCommandGoesIntoTheEditor()
    {
        QFETCH(QStringList, command);
        QFETCH(QString, dialog);
        DesktopSession::stop(desktop.program);
        QVERIFY2(startProgramHeard(), "the program's window did not appear");
        QVERIFY2(readUntil(QStringLiteral("0")).contains(kCount),
                 "the program is not on the accessibility bus");

        // Alt tapped first, then the menu's key and the item's letter once the menu is shown.
        if (command.size() == 3)
            desktop.keys({command[0]});
        QVERIFY2(desktop.menuCommand(command[command.size() - 2], command.last()),
                 "the menu did not open");
        if (!dialog.isEmpty()) {
            const QString shown = desktop.waitForWindow(dialog);
            QVERIFY2(!shown.isEmpty(), "the dialog did not appear");
            QVERIFY(desktop.waitForActive(shown));
            desktop.keys({QStringLiteral("Escape")});
            QVERIFY2(desktop.waitForGone(dialog), "the dialog stayed");
            QVERIFY(desktop.waitForActive(desktop.mainWindow));
            // A screen reader learns that the editor has the focus again.
            QString editorState;
            DesktopSession::waitUntil([&] {
                for (const Control &control : readControls())
                    if (control.kind == u"text" && control.name == u"Text")
                        editorState = control.tick;
                return editorState == u"focused";
            });
            QCOMPARE(editorState, QStringLiteral("focused"));
        } else {
            // Write protection was switched on: switch it off with the mouse-free way back.
            desktop.keys({QStringLiteral("alt+a"), QStringLiteral("t")});
        }
        desktop.type(QStringLiteral("a"));
        QCOMPARE(readUntil(QStringLiteral("1")).value(kCount), QStringLiteral("1"));
    }

    // A screen reader hears an opened file's text once, as the editor then holds it and gives it
    // when asked: umlauts, a no-break space, the euro sign, each CR LF one line break.
    void openedTextIsHeardAsTheEditorHoldsIt()
    {
        QTemporaryDir files;
        QVERIFY(files.isValid());
        QFile file(files.filePath(QStringLiteral("gruss.txt")));
        const QByteArray bytes = QByteArray("Gr\xFC\xDF") + "e\r\nmit\xA0" + "Abstand\r\n\x80 5";
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        file.close();
        const QString expected = QStringLiteral("Grüße\\nmit\u00A0Abstand\\n€ 5");

        // Listening before the program starts, the program knows of the reader from its start.
        DesktopSession::stop(desktop.program);
        QProcess listener;
        listener.setProcessEnvironment(withSystem(sessionEnvironment()));
        listener.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        DesktopSession::dieWithParent(listener);
        listener.start(QStringLiteral("/usr/bin/python3"),
                       {QFINDTESTDATA("atspi_status.py"), QStringLiteral("--inserted"),
                        QStringLiteral("120")});
        QVERIFY(listener.waitForStarted(5000));
        QCOMPARE(nextLine(listener, 20000), QStringLiteral("listening"));
        QVERIFY2(startProgramHeard(), "the program's window did not appear");
        openThroughTheDialog(file.fileName());
        if (QTest::currentTestFailed())
            return;

        // The name typed into the dialog is heard too, a character at a time.
        QStringList heard;
        QString line;
        do {
            line = nextLine(listener, 30000);
            heard << line;
        } while (!line.isEmpty() && !line.startsWith(QLatin1String("inserted\t0\tGr")));
        QVERIFY2(!line.isEmpty(),
                 qPrintable(QStringLiteral("the text was not heard; heard: ") + heard.join(u'|')));
        QCOMPARE(line, QStringLiteral("inserted\t0\t") + expected);
        QCOMPARE(nextLine(listener), QStringLiteral("reads\t") + expected);
        DesktopSession::stop(listener);
    }

    void emptyValueIsReadByItsOwnName()
    {
        // A file without an extension, opened as a user does: "Öffnen", its name, Enter.
        QTemporaryDir files;
        QVERIFY(files.isValid());
        QFile file(files.filePath(QStringLiteral("liesmich")));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("abc") == 3);
        file.close();
        DesktopSession::stop(desktop.program);
        QVERIFY2(startProgramHeard(), "the program's window did not appear");
        openThroughTheDialog(file.fileName());
        if (QTest::currentTestFailed())
            return;

        const QString name = QStringLiteral("Dateiname (inkl. Dateiendung):");
        const QString extension = QStringLiteral("Dateiendung:");
        QMap<QString, QString> read;
        DesktopSession::waitUntil([&] {
            read = readStatus({name, extension});
            return read.value(name) == QLatin1String("liesmich");
        });
        QCOMPARE(read.value(name), QStringLiteral("liesmich"));
        // Not the group box's title.
        QCOMPARE(read.value(extension), QStringLiteral("leer"));
    }
};

int main(int argc, char **argv)
{
    // Only the program uses the test's own X server.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    AccessibilityE2eTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_accessibility_e2e.moc"

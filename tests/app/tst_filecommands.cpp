// The file commands: New, Open, Save, Save As and Exit, with the unsaved-changes prompt.
#include "ShownForm.h"
#include "platform/app/GermanTranslations.h"
#include "platform/commands/FileCommands.h"
#include "platform/dialogs/FileDialogs.h"
#include "platform/editor/RichEditControl.h"
#include "platform/files/TextFileIO.h"
#include "rUziriruz.h"
#include "support/DialogScript.h"
#include "support/LeftoverNames.h"
#include "support/NoNewThreads.h"

#include <QProcess>
#include <QtTest>
#include <cerrno>
#include <chrono>
#include <cstdio>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

// Registers the enum with Qt's meta-type system so that addColumn<MessageButton> and QFETCH can
// carry it in promptDecidesWhatTheFileKeeps. promptDecidesTheCommand passes its answer as a plain
// int instead and converts it back.
Q_DECLARE_METATYPE(MessageButton)

namespace {

// Set in the run of a row of its own under an allocation ceiling.
constexpr char kUnderCeiling[] = "QUILLORA_TEST_UNDER_CEILING";

// A file that cannot be opened yields "<missing>" rather than an empty array, so a comparison
// tells an absent file from an empty one. The file is opened without the Text flag, so CR LF
// reaches the comparison as two bytes.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll();
}

// Creates the file or empties an existing one; its folder must already exist. The QFile closes on
// return, so the bytes are on disk before the caller triggers a command. A failing QVERIFY here
// marks the test as failed but by default leaves only this helper.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// What runs while no thread can be started. Changed: another program changed the file since it
// was read, and the save's question is answered no (Kept) or yes (SavedOver).
enum class WithoutThreads { Open, Save, SaveSmall, ChangedKept, ChangedSavedOver };

} // namespace

Q_DECLARE_METATYPE(WithoutThreads)

namespace {

} // namespace

class FileCommandsTest : public ShownFormTest {
    Q_OBJECT

    void type(const QString &text) { QTest::keyClicks(form->RchEdtText, text); }
    // "Öffnen" with the file dialog answered by path; false when a dialog was left unanswered.
    bool openThroughDialog(const QString &path)
    {
        DialogScript open;
        open.fileDialog(path);
        form->MMOeffnen->trigger();
        return open.done();
    }
    // The order is fixed and the expected lists follow it: full path, folder with a closing slash,
    // file name, extension, whether the document has been saved so far, whether the last change is
    // saved.
    QStringList fileLabels() const
    {
        return {shown("LblDateipfad_K2"),       shown("LblDateipfad_ODN2"),
                shown("LblDateiname_IDE2"),     shown("LblDateiendung2"),
                shown("LblBisherGespeichert2"), shown("LblAenderungGespeichert2")};
    }

private slots:
    // Runs once, before any test and before the _data functions, so expected texts built there
    // with systemErrorText are made with the translations already installed.
    void initTestCase() { installGermanTranslations(*qApp); }

    // File type 1 is text and 2 is HTML. The type supplies an extension only when the typed name
    // has none: "brief" becomes "brief.txt" or "brief.html", while a typed extension stays
    // whatever the type says.
    void saveAsWritesTheChosenName_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("fileType");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("extension");
        // clang-format off
        QTest::newRow("typed without extension") << "brief" << 1 << "brief.txt" << ".txt";
        QTest::newRow("html type") << "brief" << 2 << "brief.html" << ".html";
        QTest::newRow("html name, text type") << "brief.html" << 1 << "brief.html" << ".html";
        // Everything after the last dot counts as the extension, so "a.b.c" already has ".c" and
        // gets no ".html" added.
        QTest::newRow("two dots, html type") << "a.b.c" << 2 << "a.b.c" << ".c";
        // clang-format on
    }
    void saveAsWritesTheChosenName()
    {
        QFETCH(QString, typed);
        QFETCH(int, fileType);
        QFETCH(QString, chosen);
        QFETCH(QString, extension);
        // The Return key between the two words must reach the disk as CR LF, giving 5 + 2 + 4 = 11
        // bytes.
        type(QStringLiteral("Hallo"));
        QTest::keyClick(form->RchEdtText, Qt::Key_Return);
        type(QStringLiteral("Welt"));

        DialogScript script;
        script.fileDialog(typed, fileType);
        form->MMSpeichernUnter->trigger();
        QVERIFY(script.done());
        // A document without a file offers "neu" as the name, with no extension.
        QCOMPARE(script.seenName, QStringLiteral("neu"));

        // The one file written is the one the panel names.
        const QString path = at(chosen);
        // Comparing the whole folder listing also catches a second file, such as a bare "brief"
        // left beside "brief.txt".
        QCOMPARE(QDir(fixture->folder.path()).entryList(QDir::Files), QStringList{chosen});
        QCOMPARE(readBytes(path), QByteArray("Hallo\r\nWelt"));
        QCOMPARE(form->dateipfad(), path);
        // A successful save turns the untitled document into a filed one and clears the changed
        // flag, which in turn disables "Speichern".
        QVERIFY(!form->neueDatei());
        QVERIFY(!form->geaendert());
        QVERIFY(!form->MMSpeichern->isEnabled());
        QCOMPARE(fileLabels(), (QStringList{path, QDir(fixture->folder.path()).absolutePath() + "/",
                                            chosen, extension, "ja", "ja"}));

        // Save writes the same file.
        type(QStringLiteral("!"));
        // "Speichern" was just disabled, and a disabled action ignores trigger(). The typed
        // character is what makes the second save possible.
        QVERIFY(form->MMSpeichern->isEnabled());
        form->MMSpeichern->trigger();
        QCOMPARE(readBytes(path), QByteArray("Hallo\r\nWelt!"));
        QCOMPARE(QDir(fixture->folder.path()).entryList(QDir::Files), QStringList{chosen});
        QCOMPARE(shown("LblAenderungGespeichert2"), QStringLiteral("ja"));
        QVERIFY(!form->MMSpeichern->isEnabled());

        // The next dialog starts with the last type and the last chosen full path.
        DialogScript again;
        // An empty path cancels the dialog. It is opened here just to record what it was offering
        // when it came up.
        again.fileDialog(QString());
        form->MMSpeichernUnter->trigger();
        QCOMPARE(again.seenType, fileType);
        // The full path chosen before is offered in two parts, the name in the name field and the
        // folder as the dialog's directory.
        QCOMPARE(again.seenName, QFileInfo(path).fileName());
        QCOMPARE(again.seenDirectory, QFileInfo(path).absolutePath());
    }

    // Both rows end at "brief.html" while "brief.txt" already exists: once because the typed
    // extension wins over the text type, once because the HTML type completes a bare name.
    void fileOfTheOtherTypeIsLeftAlone_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("fileType");
        QTest::newRow("html name, text type") << "brief.html" << 1;
        QTest::newRow("bare name, html type") << "brief" << 2;
    }
    void fileOfTheOtherTypeIsLeftAlone()
    {
        QFETCH(QString, typed);
        QFETCH(int, fileType);
        writeBytes(at("brief.txt"), "alt");
        type(QStringLiteral("neu"));
        DialogScript script;
        script.fileDialog(typed, fileType);
        form->MMSpeichernUnter->trigger();
        QVERIFY(script.done());
        // The existing "brief.txt" is not the target, so it must not cause any message. Whatever
        // checks for an existing file has to look at the completed name.
        QVERIFY(script.boxes.isEmpty());
        QCOMPARE(form->dateipfad(), at("brief.html"));
        QCOMPARE(readBytes(at("brief.html")), QByteArray("neu"));
        type(QStringLiteral("!"));
        form->MMSpeichern->trigger();
        QCOMPARE(readBytes(at("brief.html")), QByteArray("neu!"));
        // Checked after both Save As and Save, so neither of them may have fallen back to the name
        // with the other extension.
        QCOMPARE(readBytes(at("brief.txt")), QByteArray("alt"));
    }

    void saveAsStartsInTheOpenedFilesFolder()
    {
        // Started elsewhere; the file opened lies in a folder of its own.
        QVERIFY(QDir(fixture->folder.path()).mkpath(QStringLiteral("texte")));
        writeBytes(at("texte/brief.txt"), "alt");
        QVERIFY(openThroughDialog(at("texte/brief.txt")));

        DialogScript script;
        // A name typed without a folder is resolved against the folder the dialog starts in, so
        // "kopie2" ends up as "texte/kopie2.txt" beside the opened file.
        script.fileDialog(QStringLiteral("kopie2"));
        form->MMSpeichernUnter->trigger();
        QVERIFY(script.done());
        QCOMPARE(script.seenDirectory, at("texte"));
        QCOMPARE(script.seenName, QStringLiteral("brief.txt"));
        QCOMPARE(form->dateipfad(), at("texte/kopie2.txt"));
        // Saving under a new name needs no edit first: the unchanged text is written in full.
        QCOMPARE(readBytes(at("texte/kopie2.txt")), QByteArray("alt"));
    }

    void openShowsFileAndSetsSaveDialog()
    {
        // One line break of each kind: a lone LF, a lone CR and a CR LF pair. The editor is
        // expected to hold CR LF for all three.
        writeBytes(at("liste.html"), "eins\nzwei\rdrei\r\n");
        // The typed character makes the document changed, so "Öffnen" has to ask before it shows
        // its file dialog. The script queues its answers in that order.
        type(QStringLiteral("x"));
        DialogScript script;
        script.message(MessageButton::No).fileDialog(at("liste.html"));
        form->MMOeffnen->trigger();
        QVERIFY(script.done());
        QCOMPARE(script.messages, QStringList{"Möchten Sie die Datei speichern?"});
        QCOMPARE(form->RchEdtText->text(), std::string("eins\r\nzwei\r\ndrei\r\n"));
        // Three words of 4 letters, each followed by a two-character break: 3 * (4 + 2) = 18. The
        // break at the end does not start a fourth line, so the line count is 3.
        QCOMPARE(shown("LblZeichenanzahl2"), QStringLiteral("18"));
        QCOMPARE(shown("LblZeilenanzahl2"), QStringLiteral("3"));
        QCOMPARE(fileLabels(), (QStringList{at("liste.html"), fixture->folder.path() + "/",
                                            "liste.html", ".html", "ja", "ja"}));
        QVERIFY(!form->MMSpeichern->isEnabled());
        QVERIFY(!form->geaendert());
        // Opening sets the default extension with its dot, taken from the file name. "Neu" sets
        // "txt" without one, as the end of this test shows.
        QCOMPARE(form->SaveDlgSpeichern->DefaultExt, QStringLiteral(".html"));
        QCOMPARE(form->SaveDlgSpeichern->FileName, QStringLiteral("liste.html"));

        // Saved unchanged, lone breaks come back as CR LF.
        type(QStringLiteral("+"));
        form->MMSpeichern->trigger();
        // The "+" stands first because the cursor is at the start after loading. The lone LF and
        // CR of the opened file are not restored.
        QCOMPARE(readBytes(at("liste.html")), QByteArray("+eins\r\nzwei\r\ndrei\r\n"));

        // "Neu" keeps the path while the panel forgets it.
        form->MMNeu->trigger();
        // After "Neu" a non-empty dateipfad() does not mean that the document has a file;
        // neueDatei() is what tells. Code that picks a save target by the path alone would
        // overwrite the file opened before.
        QCOMPARE(form->dateipfad(), at("liste.html"));
        QVERIFY(form->neueDatei());
        QCOMPARE(fileLabels(), (QStringList{"<nicht vergeben>", "<nicht vergeben>", "neu.txt",
                                            ".txt", "nein", "-"}));
        QCOMPARE(shown("LblZeichenanzahl2"), QStringLiteral("0"));
        // An emptied document counts 0 lines, whereas the form shows 1 when it has just started.
        QCOMPARE(shown("LblZeilenanzahl2"), QStringLiteral("0"));
        QVERIFY(form->MMSpeichern->isEnabled());
        QCOMPARE(form->SaveDlgSpeichern->DefaultExt, QStringLiteral("txt"));
        QCOMPARE(form->SaveDlgSpeichern->FileName, QStringLiteral("neu"));
    }

    void fileNamesAreShownAsTheyAre()
    {
        // The name would be read as markup by a label that detects rich text: the tags would
        // vanish and "&amp;" would shrink to "&". The tags stay unclosed because a slash cannot be
        // part of a file name.
        const QString name = QStringLiteral("<b>fett &amp; <i>x.txt");
        writeBytes(at(name), "Text");
        DialogScript script;
        script.fileDialog(at(name));
        form->MMOeffnen->trigger();
        QVERIFY(script.done());
        QCOMPARE(fileLabels(),
                 (QStringList{at(name), fixture->folder.path() + "/", name, ".txt", "ja", "ja"}));
    }

    // With no dot in the name, both the extension label and the save dialog's default extension
    // must become empty instead of keeping ".txt" from the document before.
    void openWithoutExtensionLeavesNoDefault()
    {
        writeBytes(at("liesmich"), "");
        type(QStringLiteral("x"));
        DialogScript script;
        script.message(MessageButton::No).fileDialog(at("liesmich"));
        form->MMOeffnen->trigger();
        QCOMPARE(shown("LblDateiendung2"), QString());
        QCOMPARE(form->SaveDlgSpeichern->DefaultExt, QString());
        QCOMPARE(shown("LblZeichenanzahl2"), QStringLiteral("0"));
        QCOMPARE(shown("LblZeilenanzahl2"), QStringLiteral("0"));
        // The character typed before is gone with the old document, and loading an empty file must
        // not itself count as a change.
        QVERIFY(!form->geaendert());
    }

    // With no default extension left, the chosen file type still gives a typed name its
    // extension, so that the Open dialog, which lists only the two types, shows the file again.
    void saveAsAfterOpeningAFileWithoutExtension_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("fileType");
        QTest::addColumn<QString>("written");
        // clang-format off
        QTest::newRow("new name, type kept") << "neu2" << 0 << "neu2.txt";
        QTest::newRow("new name, html type") << "neu2" << 2 << "neu2.html";
        QTest::newRow("the opened file's own name") << "liesmich" << 0 << "liesmich.txt";
        // clang-format on
    }
    void saveAsAfterOpeningAFileWithoutExtension()
    {
        QFETCH(QString, typed);
        QFETCH(int, fileType);
        QFETCH(QString, written);
        writeBytes(at("liesmich"), "alt");
        QVERIFY(openThroughDialog(at("liesmich")));
        type(QStringLiteral("neu "));

        DialogScript script;
        script.fileDialog(typed, fileType);
        form->MMSpeichernUnter->trigger();
        QVERIFY(script.done());
        QCOMPARE(script.seenName, QStringLiteral("liesmich"));
        QCOMPARE(script.seenType, 1);
        QCOMPARE(QDir(fixture->folder.path()).entryList(QDir::Files),
                 (QStringList{"liesmich", written}));
        QCOMPARE(readBytes(at(written)), QByteArray("neu alt"));
        QCOMPARE(readBytes(at("liesmich")), QByteArray("alt"));
        QCOMPARE(form->dateipfad(), at(written));
    }

    // Qt lists no name that is not UTF-8, so the user types it as it reads; the file keeps its
    // Latin-1 name through Open and Save.
    void fileNamedInLatin1OpensAndSaves()
    {
        // The byte E4 is "ä" in Latin-1 but not valid UTF-8 in front of a dot. The file is made
        // with the POSIX calls because QFile would encode the name itself.
        const QByteArray local = QFile::encodeName(fixture->folder.path()) + "/lat1\xE4.txt";
        const int fd = ::open(local, O_CREAT | O_WRONLY | O_EXCL, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, "alt\r\n", 5), ssize_t(5));
        ::close(fd);

        DialogScript script;
        // As UTF-8 this name would hold C3 A4 where the disk has E4, so opening it as encoded
        // finds nothing. The program has to match it to the file that reads the same.
        script.fileDialog(at(QStringLiteral("lat1ä.txt")));
        form->MMOeffnen->trigger();
        QVERIFY(script.done());
        QCOMPARE(form->RchEdtText->text(), std::string("alt\r\n"));
        QCOMPARE(shown("LblDateiname_IDE2"), QStringLiteral("lat1ä.txt"));

        type(QStringLiteral("neu "));
        form->MMSpeichern->trigger();
        const int in = ::open(local, O_RDONLY);
        QVERIFY(in >= 0);
        char bytes[64] = {};
        const ssize_t got = ::read(in, bytes, sizeof bytes);
        ::close(in);
        QCOMPARE(QByteArray(bytes, got), QByteArray("neu alt\r\n"));
        // A save that encoded the shown name afresh would leave a second file under the UTF-8 name
        // and the old text under the Latin-1 one.
        QVERIFY(!QFile::exists(at(QStringLiteral("lat1ä.txt"))));
        QVERIFY(::unlink(local) == 0); // Qt's removal of the folder would not see it
    }

    void failedLoadChangesNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("reason");
        // Above 0: the row runs in a process of its own whose every allocation is capped at
        // this many megabytes.
        QTest::addColumn<int>("ceilingMb");
        // clang-format off
        QTest::newRow("missing file") << "fehlt.txt" << QByteArray() << systemErrorText(ENOENT) << 0;
        QTest::newRow("missing folder") << "nirgends/a.txt" << QByteArray() << systemErrorText(ENOENT) << 0;
        // The length 5 is given because the constructor would otherwise stop at the NUL and store
        // just "ab", which is a valid text file.
        QTest::newRow("NUL bytes") << "binaer.txt" << QByteArray("ab\0cd", 5) << "Die Datei enthält Nullzeichen und ist keine Textdatei" << 0;
        QTest::newRow("markup in the name") << "<i>kursiv.txt" << QByteArray("ab\0cd", 5) << "Die Datei enthält Nullzeichen und ist keine Textdatei" << 0;
        // clang-format on
        // Read in full (35 MB of characters), but the document's own copy of them grows past
        // the cap while the editor takes them in: the load fails late.
        const QByteArray line = QByteArray(120, 'w') + "\r\n";
        QTest::newRow("text the document cannot hold")
            << "viel.txt" << line.repeated(145000) << systemErrorText(ENOMEM) << 48;
    }
    void failedLoadChangesNothing()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        QFETCH(int, ceilingMb);
        // The variable is empty in the outer process, which starts itself again for this one row,
        // and set in the inner one, which goes on to the test body. Without it the process would
        // keep starting copies of itself.
        if (ceilingMb > 0 && qEnvironmentVariableIsEmpty(kUnderCeiling)) {
#if !defined(__SANITIZE_ADDRESS__)
            QSKIP("the allocation ceiling is AddressSanitizer's");
#endif
            QProcess run;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            // The ceiling is appended to options already set in the environment; AddressSanitizer
            // lets a later value override an earlier one.
            env.insert(QString::fromLatin1(kUnderCeiling), QStringLiteral("1"));
            // Qt's own code does not clean up after an allocation fails inside it: its leaks
            // are not ours to find here.
            env.insert(QStringLiteral("ASAN_OPTIONS"),
                       env.value(QStringLiteral("ASAN_OPTIONS")) +
                           QStringLiteral(":allocator_may_return_null=1:detect_leaks=0:"
                                          "max_allocation_size_mb=%1")
                               .arg(ceilingMb));
            run.setProcessEnvironment(env);
            run.setProcessChannelMode(QProcess::ForwardedChannels);
            // Qt Test takes "function:row tag" as an argument and runs just that row, so the inner
            // process does nothing else under the ceiling.
            run.start(QCoreApplication::applicationFilePath(),
                      {QStringLiteral("failedLoadChangesNothing:") +
                       QString::fromUtf8(QTest::currentDataTag())});
            QVERIFY(run.waitForFinished(300000));
            // The exit code means something only after a normal exit, so a crash is ruled out
            // first. Qt Test returns the number of failed tests, hence 0 for success.
            QCOMPARE(run.exitStatus(), QProcess::NormalExit);
            QCOMPARE(run.exitCode(), 0);
            return;
        }
        // The failing load has to meet a filed document with an unsaved edit, so that text, path,
        // flags and labels each have something to lose.
        const QString marker = at(QStringLiteral("marker.txt"));
        writeBytes(marker, "alt");
        DialogScript first;
        first.fileDialog(marker);
        form->MMOeffnen->trigger();
        QVERIFY(first.done());
        type(QStringLiteral("bleibt "));
        const QStringList labelsBefore = fileLabels()
                                         << shown("LblZeichenanzahl2") << shown("LblZeilenanzahl2");
        // Rows without content leave the file absent, which is the very failure they are about.
        if (!content.isEmpty())
            writeBytes(at(name), content);
        content = QByteArray();

        DialogScript script;
        // "Nein" gives up the edit, but only for a document that really arrives. The load then
        // fails and the last entry expects the failure box.
        script.message(MessageButton::No).fileDialog(at(name)).box();
        form->MMOeffnen->trigger();
        QVERIFY(script.done());
        QCOMPARE(script.boxes,
                 QStringList{"Datei " + at(name) + " kann nicht geöffnet werden. " + reason + "."});
        // The old text must survive although the user agreed to drop it. An open that cleared the
        // editor before the new text was complete would fail here, above all in the row that runs
        // out of memory late.
        QCOMPARE(form->RchEdtText->text(), std::string("bleibt alt"));
        QVERIFY(form->geaendert());
        QVERIFY(!form->neueDatei());
        QVERIFY(form->MMSpeichern->isEnabled());
        QCOMPARE(form->dateipfad(), marker);
        QCOMPARE(fileLabels() << shown("LblZeichenanzahl2") << shown("LblZeilenanzahl2"),
                 labelsBefore);
        // The dialog remembers the name that failed while the document keeps its own path. Saving
        // must therefore go by dateipfad(), not by the open dialog.
        QCOMPARE(form->OpenDlgOeffnen->FileName, at(name));

        // "Speichern" writes the text that stayed, to the file it came from.
        form->MMSpeichern->trigger();
        QCOMPARE(readBytes(marker), QByteArray("bleibt alt"));
    }

    // Another program renamed a new file over the one opened: "Speichern" asks before it
    // replaces that, and "Nein", also the default, keeps the other program's text.
    void saveOverAFileChangedElsewhere_data()
    {
        QTest::addColumn<bool>("replaced");
        QTest::addColumn<QString>("answer"); // "Ja", "Nein", or Enter for the default
        QTest::addColumn<QByteArray>("saved");
        // The third column is what the disk must hold in the end: "neu alt" when the save went
        // through, "fremd" when the other program's text was kept.
        QTest::newRow("unchanged: no question") << false << QString() << QByteArray("neu alt");
        QTest::newRow("replaced, Ja") << true << "Ja" << QByteArray("neu alt");
        QTest::newRow("replaced, Nein") << true << "Nein" << QByteArray("fremd");
        QTest::newRow("replaced, Enter") << true << "Enter" << QByteArray("fremd");
    }
    void saveOverAFileChangedElsewhere()
    {
        QFETCH(bool, replaced);
        QFETCH(QString, answer);
        QFETCH(QByteArray, saved);
        const QString path = at(QStringLiteral("brief.txt"));
        writeBytes(path, "alt");
        QVERIFY(openThroughDialog(path));
        type(QStringLiteral("neu "));
        if (replaced) {
            writeBytes(at(QStringLiteral("fremd.tmp")), "fremd");
            // The C function replaces an existing target in one step, whereas QFile::rename
            // refuses one. The path then leads to a different file, not to the old one with new
            // content.
            QCOMPARE(::rename(QFile::encodeName(at(QStringLiteral("fremd.tmp"))),
                              QFile::encodeName(path)),
                     0);
        }

        DialogScript script;
        QStringList asked;
        // The handler is queued only when a question is expected. In the unchanged row the script
        // stays empty.
        if (replaced)
            script.on<MessageDialog>([&](MessageDialog *dialog) {
                asked << dialog->textLabel()->text();
                // Enter goes to the dialog rather than to a button, so the row tests which button
                // is the default. It must be "Nein".
                if (answer == u"Enter")
                    QTest::keyClick(dialog, Qt::Key_Return);
                else
                    dialog->button(answer == u"Ja" ? MessageButton::Yes : MessageButton::No)
                        ->click();
            });
        form->MMSpeichern->trigger();
        QTRY_VERIFY(script.done());
        QCOMPARE(asked, replaced ? QStringList{"Die Datei " + path +
                                               " wurde seit dem Öffnen von einem anderen Programm "
                                               "geändert. Trotzdem speichern?"}
                                 : QStringList());
        QCOMPARE(readBytes(path), saved);
        QCOMPARE(form->RchEdtText->text(), std::string("neu alt"));
        // True when the disk still has "fremd", that is, when the save was declined. The document
        // then has to remain changed and "Speichern" enabled, so the user can try again.
        const bool kept = saved != "neu alt";
        QCOMPARE(form->geaendert(), kept);
        QCOMPARE(form->MMSpeichern->isEnabled(), kept);
        QCOMPARE(shown("LblAenderungGespeichert2"),
                 kept ? QStringLiteral("nein") : QStringLiteral("ja"));
        if (kept)
            return;
        // What was saved is the file now: the next save asks nothing.
        type(QStringLiteral("!"));
        form->MMSpeichern->trigger();
        // The cursor still stands behind the typed "neu ", so the "!" lands in front of "alt". No
        // dialog is scripted for this save, since the saved state is now the one to compare with.
        QCOMPARE(readBytes(path), QByteArray("neu !alt"));
    }

    // "Ja" to the unsaved-changes question, then "Nein" to replacing the other program's file:
    // the text stays, and so does the window.
    void keptChangedFileStopsTheCommand()
    {
        const QString path = at(QStringLiteral("brief.txt"));
        writeBytes(path, "alt");
        QVERIFY(openThroughDialog(path));
        type(QStringLiteral("neu "));
        writeBytes(at(QStringLiteral("fremd.tmp")), "fremd");
        QCOMPARE(
            ::rename(QFile::encodeName(at(QStringLiteral("fremd.tmp"))), QFile::encodeName(path)),
            0);
        DialogScript script;
        // The two questions come from different steps: the first from "Neu", the second from the
        // save it starts. Declining the second counts as not saved, so "Neu" must not clear the
        // editor.
        script.message(MessageButton::Yes).message(MessageButton::No);
        form->MMNeu->trigger();
        QVERIFY(script.done());
        QCOMPARE(readBytes(path), QByteArray("fremd"));
        QCOMPARE(form->RchEdtText->text(), std::string("neu alt"));
        QVERIFY(form->geaendert());
        QVERIFY(!form->neueDatei());
    }

    // A save in place that was killed left its copy of the text from before it, while the file
    // holds a part of the new text: opening the file asks which to open, the copy by default.
    // The copy's text is the document, changed, under the file's name, and its save removes the
    // copy; the file as it is leaves the copy where the question said it is.
    void openAsksAboutTheCopyOfAnInterruptedSave_data()
    {
        QTest::addColumn<QString>("answer");    // a button, or a key
        QTest::addColumn<QByteArray>("opened"); // the text opened; empty when nothing was
        QTest::newRow("Ja") << "Ja" << QByteArray("vorher");
        QTest::newRow("Enter") << "Enter" << QByteArray("vorher");
        QTest::newRow("Nein") << "Nein" << QByteArray("halb");
        QTest::newRow("Abbrechen") << "Abbrechen" << QByteArray();
        QTest::newRow("Esc") << "Esc" << QByteArray();
    }
    void openAsksAboutTheCopyOfAnInterruptedSave()
    {
        QFETCH(QString, answer);
        QFETCH(QByteArray, opened);
        const QString path = at(QStringLiteral("brief.txt"));
        const QString twin = at(QStringLiteral("zwilling.txt"));
        writeBytes(path, "halb");
        QCOMPARE(::link(QFile::encodeName(path), QFile::encodeName(twin)), 0);
        const QString copy = at(besideBackupName(QStringLiteral("brief.txt"), backupTie(path)));
        writeBytes(copy, "vorher");

        DialogScript script;
        QStringList asked;
        QStringList captions;
        script.fileDialog(path).on<MessageDialog>([&](MessageDialog *dialog) {
            asked << dialog->textLabel()->text();
            for (QPushButton *button : dialog->buttonsInOrder())
                captions << button->text();
            if (answer == u"Enter")
                QTest::keyClick(dialog, Qt::Key_Return);
            else if (answer == u"Esc")
                QTest::keyClick(dialog, Qt::Key_Escape);
            else
                dialog
                    ->button(answer == u"Ja"     ? MessageButton::Yes
                             : answer == u"Nein" ? MessageButton::No
                                                 : MessageButton::Cancel)
                    ->click();
        });
        form->MMOeffnen->trigger();
        QVERIFY(script.done());
        QCOMPARE(asked, QStringList{"Ein abgebrochenes Speichern hat eine Sicherungskopie des "
                                    "vorherigen Textes hinterlassen: " +
                                    copy + "\n\nDie Datei " + path +
                                    " enthält womöglich nur einen Teil des neuen Textes. Soll der "
                                    "Text von vor dem abgebrochenen Speichern geöffnet werden?\n\n"
                                    "„Ja“ öffnet die Sicherungskopie, „Nein“ die Datei, wie sie "
                                    "ist, und lässt die Sicherungskopie, wo sie ist."});
        QCOMPARE(captions, (QStringList{"&Ja", "&Nein", "Abbrechen"}));
        if (opened.isEmpty()) {
            QCOMPARE(form->RchEdtText->text(), std::string());
            QVERIFY(form->neueDatei());
            QVERIFY(form->dateipfad().isEmpty());
            QCOMPARE(readBytes(copy), QByteArray("vorher"));
            return;
        }
        const bool fromCopy = opened == "vorher";
        QCOMPARE(form->RchEdtText->text(), opened.toStdString());
        QCOMPARE(form->dateipfad(), path);
        QVERIFY(!form->neueDatei());
        QCOMPARE(form->geaendert(), fromCopy);
        QCOMPARE(form->MMSpeichern->isEnabled(), fromCopy);
        QCOMPARE(shown("LblAenderungGespeichert2"),
                 fromCopy ? QStringLiteral("nein") : QStringLiteral("ja"));
        QCOMPARE(shown("LblDateipfad_K2"), path);

        // "Speichern" writes the document into the file, through both its names.
        type(QStringLiteral("!"));
        form->MMSpeichern->trigger();
        QCOMPARE(readBytes(path), "!" + opened);
        QCOMPARE(readBytes(twin), "!" + opened);
        QVERIFY(!form->geaendert());
        QCOMPARE(QFile::exists(copy), !fromCopy);
        if (!fromCopy)
            QCOMPARE(readBytes(copy), QByteArray("vorher"));
    }

    // Another program changes the file while "Speichern" runs, after its first look (here while
    // the save waits for the file's lock): the save looks again at the last moment, by rename
    // and in place alike, and asks the same question; "Nein" keeps the other program's text,
    // and the next "Speichern" asks again.
    void fileChangedDuringTheSave_data()
    {
        QTest::addColumn<bool>("inPlace");   // a second hard link keeps the file's inode
        QTest::addColumn<QString>("answer"); // "Ja", "Nein", or Enter for the default
        QTest::newRow("by rename, Ja") << false << "Ja";
        QTest::newRow("by rename, Nein") << false << "Nein";
        QTest::newRow("by rename, Enter") << false << "Enter";
        QTest::newRow("in place, Ja") << true << "Ja";
        QTest::newRow("in place, Nein") << true << "Nein";
    }
    void fileChangedDuringTheSave()
    {
        QFETCH(bool, inPlace);
        QFETCH(QString, answer);
        const bool yes = answer == u"Ja";
        const QString path = at(QStringLiteral("brief.txt"));
        writeBytes(path, "alt\r\n");
        if (inPlace)
            QCOMPARE(::link(QFile::encodeName(path), QFile::encodeName(at("zwilling.txt"))), 0);
        QVERIFY(openThroughDialog(path));
        type(QStringLiteral("neu "));

        const int holder = ::open(QFile::encodeName(path), O_RDONLY | O_CLOEXEC);
        QVERIFY(holder >= 0);
        QCOMPARE(::flock(holder, LOCK_EX), 0);
        bool changed = false;
        // Runs once the save is under way and waits for the lock.
        QTimer::singleShot(0, form, [&] {
            QFile other(path);
            changed = other.open(QIODevice::Append) && other.write("fremd\r\n") == 7;
            other.close();
            ::close(holder);
        });
        const QString question = "Die Datei " + path +
                                 " wurde seit dem Öffnen von einem anderen Programm geändert. "
                                 "Trotzdem speichern?";
        DialogScript script;
        QStringList asked;
        // The keys reach the question, though the save holds the window's input back.
        script.on<MessageDialog>([&](MessageDialog *dialog) {
            asked << dialog->textLabel()->text();
            if (answer == u"Enter")
                QTest::keyClick(dialog, Qt::Key_Return);
            else
                dialog->button(yes ? MessageButton::Yes : MessageButton::No)->click();
        });
        form->MMSpeichern->trigger();
        QVERIFY(script.done());
        QVERIFY(changed);
        QCOMPARE(asked, QStringList{question});
        QCOMPARE(readBytes(path), yes ? QByteArray("neu alt\r\n") : QByteArray("alt\r\nfremd\r\n"));
        QCOMPARE(form->geaendert(), !yes);
        QCOMPARE(form->MMSpeichern->isEnabled(), !yes);
        QCOMPARE(QDir(fixture->folder.path()).entryList(QDir::Files | QDir::Hidden),
                 inPlace ? (QStringList{"brief.txt", "zwilling.txt"}) : QStringList{"brief.txt"});
        if (yes)
            return;
        DialogScript again;
        again.message(MessageButton::No);
        form->MMSpeichern->trigger();
        QVERIFY(again.done());
        QCOMPARE(again.messages, QStringList{question});
        QCOMPARE(readBytes(path), QByteArray("alt\r\nfremd\r\n"));
    }

    void failedSaveKeepsDocumentChanged_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("error");
        // clang-format off
        QTest::newRow("missing folder") << "nirgends/brief.txt" << ENOENT;
        // clang-format on
    }
    void failedSaveKeepsDocumentChanged()
    {
        QFETCH(QString, name);
        QFETCH(int, error);
        type(QStringLiteral("Text"));
        DialogScript script;
        script.fileDialog(at(name), 1).box();
        form->MMSpeichernUnter->trigger();
        QVERIFY(script.done());
        QCOMPARE(script.boxes,
                 QStringList{"Datei \"" + at(name) + "\" kann nicht erstellt werden. " +
                             systemErrorText(error) + "."});
        QVERIFY(form->geaendert());
        // A failed first save must leave the document untitled. Taking over the new path before
        // the write succeeds would send the next "Speichern" to a file that was never made.
        QVERIFY(form->neueDatei());
        QVERIFY(form->MMSpeichern->isEnabled());
        QVERIFY(form->dateipfad().isEmpty());
        QCOMPARE(shown("LblAenderungGespeichert2"), QStringLiteral("nein"));
        QCOMPARE(shown("LblDateipfad_K2"), QStringLiteral("<nicht vergeben>"));
    }

    // A big save that fails half way, while the document is still being encoded on other
    // threads: the failure is shown, nothing is left under the name, and the next save of the
    // same text writes all of it.
    void bigSaveFailingHalfWay()
    {
        // The literals are split because a hex escape takes in as many hex digits as follow, and
        // "e" is one: unsplit, "\xDFe" would be read as a single escape.
        const QByteArray line = "Gr\xFC\xDF"
                                "e aus der Stra\xDF"
                                "e \x80 und so weiter\r\n";
        // A line has 38 bytes, and 8388608 / 38 gives 220752 whole lines, or 8388576 bytes: just
        // under 8 MiB and about eight times the limit set below.
        const QByteArray text = line.repeated((8 << 20) / line.size());
        const QString source = at(QStringLiteral("gross.txt"));
        writeBytes(source, text);
        QVERIFY(openThroughDialog(source));
        const QString path = at(QStringLiteral("neu.txt"));
        rlimit before{};
        QVERIFY(::getrlimit(RLIMIT_FSIZE, &before) == 0);
        rlimit small = before;
        // Lowers the soft limit alone to 1 MiB, since an unprivileged process could not raise a
        // lowered hard limit again. A write past it raises SIGXFSZ, which ends a process by
        // default; the EFBIG expected below is seen only if that signal is ignored or handled.
        small.rlim_cur = 1 << 20;
        QVERIFY(::setrlimit(RLIMIT_FSIZE, &small) == 0);
        DialogScript script;
        script.fileDialog(path, 1).box();
        form->MMSpeichernUnter->trigger();
        // Restored before the results are checked: the limit holds for the whole process, and a
        // check that fails returns at once and would leave it in force for later tests.
        QVERIFY(::setrlimit(RLIMIT_FSIZE, &before) == 0);
        QVERIFY(script.done());
        QCOMPARE(script.boxes, QStringList{"Datei \"" + path + "\" kann nicht erstellt werden. " +
                                           systemErrorText(EFBIG) + "."});
        QVERIFY(!QFile::exists(path));
        // Hidden files are listed as well, so a temporary file left under a dot name would be
        // noticed.
        QCOMPARE(QDir(QFileInfo(source).absolutePath()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("gross.txt")});

        DialogScript again;
        again.fileDialog(path, 1);
        form->MMSpeichernUnter->trigger();
        QVERIFY(again.done());
        // The text holds bytes above 7F that are not UTF-8, so equality also shows that they were
        // written back as the same single bytes.
        QVERIFY(readBytes(path) == text);
    }

    // What was opened changes on disk before "Speichern": the failure is shown, the document
    // stays changed, and nothing is put where the file was.
    void saveAfterTheFileChanged_data()
    {
        QTest::addColumn<bool>("folderRemoved"); // else the file is replaced by a folder
        QTest::addColumn<int>("error");
        QTest::newRow("folder removed") << true << ENOENT;
        QTest::newRow("file replaced by a folder") << false << EISDIR;
    }
    void saveAfterTheFileChanged()
    {
        QFETCH(bool, folderRemoved);
        QFETCH(int, error);
        QVERIFY(QDir(fixture->folder.path()).mkdir(QStringLiteral("ordner")));
        const QString path = at(QStringLiteral("ordner/brief.txt"));
        writeBytes(path, "alt");
        QVERIFY(openThroughDialog(path));
        type(QStringLiteral("neu "));

        if (folderRemoved) {
            QVERIFY(QDir(at(QStringLiteral("ordner"))).removeRecursively());
        } else {
            // The path stays in place but now names a folder, so the save must fail with EISDIR
            // instead of clearing the way for itself.
            QVERIFY(QFile::remove(path));
            QVERIFY(QDir().mkdir(path));
        }
        DialogScript script;
        script.box();
        form->MMSpeichern->trigger();
        QVERIFY(script.done());

        QCOMPARE(script.boxes, QStringList{"Datei \"" + path + "\" kann nicht erstellt werden. " +
                                           systemErrorText(error) + "."});
        QVERIFY(form->geaendert());
        QVERIFY(form->MMSpeichern->isEnabled());
        QCOMPARE(shown("LblAenderungGespeichert2"), QStringLiteral("nein"));
        // A removed folder must not be created again by the save, and the folder that took the
        // file's place must still be one.
        QCOMPARE(QFileInfo::exists(at(QStringLiteral("ordner"))), !folderRemoved);
        QCOMPARE(QFileInfo(path).isDir(), !folderRemoved);
    }

    // Every command that would drop unsaved changes asks first; the answer decides whether the
    // command goes on ("Ja" here with the save dialog cancelled, which keeps the text).
    void promptDecidesTheCommand_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("goesOn");
        // Four commands with three answers each give twelve rows. "Schließen" is the button,
        // "close box" the window's own closing.
        const QStringList commands = {QStringLiteral("Neu"), QStringLiteral("Öffnen"),
                                      QStringLiteral("Schließen"), QStringLiteral("close box")};
        for (const QString &command : commands) {
            const QByteArray name = command.toUtf8();
            QTest::newRow(name + ", Ja, save dialog cancelled")
                << command << int(MessageButton::Yes) << false;
            QTest::newRow(name + ", Nein") << command << int(MessageButton::No) << true;
            QTest::newRow(name + ", Abbrechen") << command << int(MessageButton::Cancel) << false;
        }
    }
    void promptDecidesTheCommand()
    {
        QFETCH(QString, command);
        QFETCH(int, answer);
        QFETCH(bool, goesOn);
        type(QStringLiteral("ungespeichert"));
        DialogScript script;
        script.message(MessageButton(answer));
        // The document has no file, so "Ja" leads to the save dialog, and its empty answer cancels
        // that. A cancelled save counts as not saved and stops the command.
        if (MessageButton(answer) == MessageButton::Yes)
            script.fileDialog(QString());
        // Going on, "Öffnen" shows its file dialog, cancelled here.
        if (goesOn && command == u"Öffnen")
            script.fileDialog(QString());
        if (command == u"Neu")
            form->MMNeu->trigger();
        else if (command == u"Öffnen")
            form->MMOeffnen->trigger();
        else if (command == u"Schließen")
            form->BitBtnSchliessen->click();
        else
            form->close();
        QVERIFY(script.done());
        QCOMPARE(script.messages.size(), 1);
        const bool closing = command == u"Schließen" || command == u"close box";
        QCOMPARE(!form->isVisible(), closing && goesOn);
        const bool cleared = command == u"Neu" && goesOn;
        // "ungespeichert" has 13 letters. Only "Neu" going on empties the editor; "Öffnen" after
        // "Nein" keeps the text, because its file dialog is cancelled before anything is loaded.
        QCOMPARE(form->RchEdtText->textLength(), cleared ? 0 : 13);
        QCOMPARE(form->geaendert(), !cleared);
    }

    // A filed document: "Ja" saves the changes into its file, "Nein" drops them and the file on
    // disk stays as it was; "Neu" clears the editor either way.
    void promptDecidesWhatTheFileKeeps_data()
    {
        QTest::addColumn<MessageButton>("answer");
        QTest::addColumn<QByteArray>("onDisk");
        QTest::newRow("Ja") << MessageButton::Yes << QByteArray("neu alt");
        QTest::newRow("Nein") << MessageButton::No << QByteArray("alt");
    }

    void promptDecidesWhatTheFileKeeps()
    {
        QFETCH(MessageButton, answer);
        QFETCH(QByteArray, onDisk);
        writeBytes(at("a.txt"), "alt");
        QVERIFY(openThroughDialog(at("a.txt")));
        type(QStringLiteral("neu "));
        DialogScript script;
        // No file dialog is queued after the answer: the document has a path, so "Ja" writes there
        // without asking for a name.
        script.message(answer);
        form->MMNeu->trigger();
        QVERIFY(script.done());
        QCOMPARE(readBytes(at("a.txt")), onDisk);
        QCOMPARE(form->RchEdtText->textLength(), 0);
    }

    void unchangedDocumentIsNotAsked()
    {
        form->MMNeu->trigger();
        QVERIFY(fixture->dialogs.done()); // no dialog came up
        // After "Neu" nothing is unsaved, yet "Speichern" is enabled and asks for a name.
        QVERIFY(form->MMSpeichern->isEnabled());
        DialogScript script;
        // "Speichern" behaves like Save As while neueDatei() is true. The dialog is cancelled,
        // which leaves the document unchanged, so the button below closes the window without a
        // question.
        script.fileDialog(QString());
        form->MMSpeichern->trigger();
        QVERIFY(script.done());
        form->BitBtnSchliessen->click();
        QVERIFY(!form->isVisible());
    }

    // "Ja" and then the save fails: the failure is shown, and the window and its text stay.
    void promptYesWithFailingSaveKeepsWindowAndText()
    {
        QVERIFY(QDir(fixture->folder.path()).mkdir(QStringLiteral("ordner")));
        const QString path = at(QStringLiteral("ordner/brief.txt"));
        writeBytes(path, "alt");
        QVERIFY(openThroughDialog(path));
        type(QStringLiteral("neu "));
        QVERIFY(QDir(at(QStringLiteral("ordner"))).removeRecursively());
        DialogScript script;
        script.message(MessageButton::Yes).box();
        // The close request has to be refused once the save has failed; accepting it would lose
        // the edit, as the folder of its file is gone.
        form->close();
        QVERIFY(script.done());
        QCOMPARE(script.boxes, QStringList{"Datei \"" + path + "\" kann nicht erstellt werden. " +
                                           systemErrorText(ENOENT) + "."});
        QVERIFY(form->isVisible());
        QCOMPARE(form->RchEdtText->text(), std::string("neu alt"));
        QVERIFY(form->geaendert());
    }

    // With no thread to be had the work is done on the window's thread: the command ends, and
    // what it made is right.
    void workWithoutThreads_data()
    {
        QTest::addColumn<WithoutThreads>("step");
        QTest::addColumn<int>("megabytes");

        QTest::newRow("Öffnen") << WithoutThreads::Open << 10;
        QTest::newRow("Speichern") << WithoutThreads::Save << 10;
        QTest::newRow("Speichern, kleine Datei") << WithoutThreads::SaveSmall << 1;
        QTest::newRow("Speichern, Datei geändert, Nein") << WithoutThreads::ChangedKept << 1;
        QTest::newRow("Speichern, Datei geändert, Ja") << WithoutThreads::ChangedSavedOver << 1;
    }
    void workWithoutThreads()
    {
        QFETCH(WithoutThreads, step);
        QFETCH(int, megabytes);

        const QByteArray line = "Eine Zeile, die oft vorkommt, und noch ein paar Worte dazu\r\n";
        const QByteArray text = line.repeated((megabytes << 20) / line.size());
        const QString path = at(QStringLiteral("gross.txt"));
        writeBytes(path, text);
        if (step != WithoutThreads::Open) {
            QVERIFY(openThroughDialog(path));
            type(QStringLiteral("x"));
        }
        const bool changed =
            step == WithoutThreads::ChangedKept || step == WithoutThreads::ChangedSavedOver;
        const FileIdentity read = fileIdentityNow(path);
        if (changed) {
            QFile other(path);
            QVERIFY(other.open(QIODevice::Append));
            QCOMPARE(other.write("fremd\r\n"), qint64(7));
        }
        int asked = 0;
        std::optional<FileIdentity> saved;
        {
            const HangWatch watch(QTest::currentDataTag(), std::chrono::seconds(120));
            const NoNewThreads ceiling;
            if (!ceiling.skip.isEmpty())
                QSKIP(qPrintable(ceiling.skip));
            switch (step) {
            case WithoutThreads::Open:
                loadEditorFile(*form->RchEdtText, path);
                break;
            case WithoutThreads::Save:
            case WithoutThreads::SaveSmall:
                form->MMSpeichern->trigger();
                break;
            case WithoutThreads::ChangedKept:
            case WithoutThreads::ChangedSavedOver:
                // The question comes from the save itself, which here runs on this thread.
                saved = saveEditorFile(*form->RchEdtText, path, read, [&] {
                    ++asked;
                    return step == WithoutThreads::ChangedSavedOver;
                });
                break;
            }
        }
        if (changed) {
            QCOMPARE(asked, 1);
            QCOMPARE(saved.has_value(), step == WithoutThreads::ChangedSavedOver);
            QVERIFY(readBytes(path) ==
                    (step == WithoutThreads::ChangedSavedOver ? "x" + text : text + "fremd\r\n"));
        } else if (step == WithoutThreads::Open) {
            QCOMPARE(form->RchEdtText->textLength(),
                     qint64(text.size())); // a line break counts two
        } else {
            QVERIFY(!form->geaendert());
            QVERIFY(readBytes(path) == "x" + text);
        }
    }

    void enterInPromptAnswersJa()
    {
        type(QStringLiteral("x"));
        DialogScript script;
        script
            .on<MessageDialog>(
                [](MessageDialog *dialog) { QTest::keyClick(dialog, Qt::Key_Return); })
            .fileDialog(QString());
        form->MMNeu->trigger();
        QTRY_VERIFY(script.done());
        QCOMPARE(form->RchEdtText->textLength(), 1); // Ja, then cancelled: nothing happens
    }
};

// Supplies a main() with a QApplication, which the widgets need. The generated .moc file is
// included below because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(FileCommandsTest)
#include "tst_filecommands.moc"

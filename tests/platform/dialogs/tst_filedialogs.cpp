/*
 * Drives the program's open and save dialogs as a user would and checks the name, type and folder
 * they report. Execute blocks until its dialog closes, so each test first queues steps in a
 * DialogScript; these run inside the open dialog, type, pick and click, and store what they see in
 * locals that are compared afterwards. done() then tells whether the steps were used up. The tests
 * share one temporary folder with a few prepared files, and the folder last confirmed carries over
 * from one dialog to the next.
 */
#include "platform/app/GermanTranslations.h"
#include "platform/dialogs/FileDialogs.h"
#include "support/ActiveWindow.h"
#include "support/DialogScript.h"
#include "support/ShownText.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Pairs of caption and pattern, all divided by bars. FilterIndex counts the pairs from one, so 1
// is text and 2 is HTML.
const QString standardFilter = QStringLiteral("Textdatei (*.txt)|*.txt|HTML-Datei (*.html)|*.html");

// Found by the object name that Qt gives the combo box in its own file dialog; a native dialog of
// the desktop would have no such child.
QComboBox *typeCombo(QFileDialog *dialog)
{
    return dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
}

QLineEdit *nameEdit(QFileDialog *dialog)
{
    return qtinternals::fileDialogNameField(*dialog);
}

// The button must belong to the dialog's mode: button() gives null for one that the box does not
// hold, such as Save in an open dialog.
QPushButton *dialogButton(QFileDialog *dialog, QDialogButtonBox::StandardButton which)
{
    return dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))->button(which);
}

// Picks a file type the way a user does, with the arrow keys on the combo box.
void chooseType(QFileDialog *dialog, int filterIndex)
{
    // filterIndex counts from one like FilterIndex, the combo box from zero: type 2 is row 1, one
    // press of the down key from row 0. Ten tries at most, so that a row that cannot be reached
    // ends the loop instead of hanging the test.
    QComboBox *combo = typeCombo(dialog);
    for (int tries = 0; combo->currentIndex() != filterIndex - 1 && tries < 10; ++tries)
        QTest::keyClick(combo, combo->currentIndex() < filterIndex - 1 ? Qt::Key_Down : Qt::Key_Up);
}

// Replaces the whole name, one key event for each character, so that the field reacts as it does
// to typing and not as to a text set by the program.
void typeName(QFileDialog *dialog, const QString &name)
{
    nameEdit(dialog)->clear();
    for (const QChar ch : name) {
        // Letters beyond ASCII come as a keyboard layout gives them: a key with its text.
        if (ch.unicode() < 0x80)
            QTest::keyClick(nameEdit(dialog), ch.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, nameEdit(dialog), Qt::Key_unknown, QString(ch),
                                Qt::NoModifier);
    }
}

// Presses the accepting button of either mode. The click is handled before it returns, including
// any overwrite question, so a caller can look right afterwards whether the dialog is still open.
void confirm(QFileDialog *dialog)
{
    QPushButton *accept = dialog->acceptMode() == QFileDialog::AcceptSave
                              ? dialogButton(dialog, QDialogButtonBox::Save)
                              : dialogButton(dialog, QDialogButtonBox::Open);
    accept->click();
}

// What a message box showed. asked stays false when none came up, which is how the tests tell
// silence from a question.
struct Question {
    bool asked = false;
    QString title;
    QString text;
    QStringList buttons;
};

// A step for the message box: records the question and answers it with the given button.
auto answerQuestion(Question &question, QMessageBox::StandardButton answer)
{
    // The step keeps a reference, so the Question must outlive the script that runs it; the answer
    // is copied.
    return [&question, answer](QMessageBox *box) {
        question.asked = true;
        question.title = box->windowTitle();
        // Taken as the user sees it, with the box's text format applied, so that markup in a file
        // name would show up as a difference.
        question.text = shownText(box->text(), box->textFormat());
        for (QAbstractButton *button : box->buttons())
            question.buttons << button->text();
        // The order of the buttons depends on the desktop's style; sorted, "&Ja" comes before
        // "&Nein" everywhere.
        question.buttons.sort();
        box->button(answer)->click();
    };
}

// Written for vorhanden.txt; tests with another name replace that part in a copy.
const QString germanQuestion =
    QStringLiteral("Die Datei vorhanden.txt existiert bereits.\nSoll sie überschrieben werden?");

} // namespace

class FileDialogsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void chosenName_data();
    void chosenName();
    void offersNameFolderAndType_data();
    void offersNameFolderAndType();
    void keepsTypeAndNameForTheNextShowing();
    void cancelKeepsTheSettings();
    void existingName_data();
    void existingName();
    void reportsTheTypedName_data();
    void reportsTheTypedName();
    void listsFilesThatBlockWithoutReadingThem_data();
    void listsFilesThatBlockWithoutReadingThem();
    void describesTypesInGerman_data();
    void describesTypesInGerman();
    void confirmOverwriteAsksTheSameQuestion_data();
    void confirmOverwriteAsksTheSameQuestion();
    void comesUpGermanAndPlaced();
    void wildcardFiltersTheList_data();
    void wildcardFiltersTheList();

private:
    // Expected results are built with this, since the dialogs report full paths: "brief.txt"
    // becomes the test folder's path with "/brief.txt".
    QString inFolder(const QString &name) const { return QDir(folder_.path()).filePath(name); }
    // "altä.txt" named in Windows-1252, as the system has it.
    QByteArray latin1File() const { return QFile::encodeName(folder_.path()) + "/alt\xE4.txt"; }
    // Confirms an open dialog in the given folder of the test folder, so that dialogs shown next
    // start there.
    void useFolder(const QString &folder)
    {
        // The file x need not exist: an open dialog also confirms a missing name, as the row
        // "open, missing file" shows. Only the folder in front of it matters, "unter/x" for
        // "unter" and plain "x" for the test folder.
        OpenFileDialog files;
        files.FileName = inFolder(folder.isEmpty() ? QStringLiteral("x") : folder + "/x");
        DialogScript dialogs;
        dialogs.on<QFileDialog>(confirm);
        QVERIFY(files.Execute(nullptr));
        QVERIFY(dialogs.done());
    }

    QTemporaryDir folder_;
};

void FileDialogsTest::initTestCase()
{
    // Must come before the first dialog, since the tests compare German titles, captions and
    // questions.
    installGermanTranslations(*qApp);
    QVERIFY(folder_.isValid());
    // Tests that give no folder, such as chosenName, still expect their result in the test folder;
    // it starts out as the current one.
    QVERIFY(QDir::setCurrent(folder_.path()));
    for (const char *name : {"vorhanden.txt", "notiz", "notiz.txt"}) {
        QFile existing(inFolder(QString::fromLatin1(name)));
        QVERIFY(existing.open(QIODevice::WriteOnly));
    }
    // Named in Windows-1252: Qt sees no file of that name.
    const int fd = ::open(latin1File().constData(), O_CREAT | O_WRONLY | O_EXCL, 0644);
    QVERIFY(fd >= 0);
    ::close(fd);
}

void FileDialogsTest::cleanupTestCase()
{
    // Qt's removal of the folder would not see it.
    ::unlink(latin1File().constData());
}

// Each row types a name without a path and states the name reported. When saving, the chosen
// type's own extension goes before the default; when opening, the default is used.
void FileDialogsTest::chosenName_data()
{
    QTest::addColumn<bool>("saving");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("defaultExt");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("chosen");

    // clang-format off
    QTest::newRow("text type") << true << standardFilter << "txt" << 1 << "brief" << "brief.txt";
    QTest::newRow("html type") << true << standardFilter << "txt" << 2 << "brief" << "brief.html";
    // A default written with its dot must not double it: "brief" becomes "brief.txt", the same as
    // with "txt".
    QTest::newRow("dotted default") << true << "Alle Dateien|*" << ".txt" << 1 << "brief" << "brief.txt";
    QTest::newRow("dotted default, html type") << true << standardFilter << ".txt" << 2 << "brief" << "brief.html";
    QTest::newRow("no default") << true << standardFilter << "" << 1 << "brief" << "brief.txt";
    QTest::newRow("no default, html type") << true << standardFilter << "" << 2 << "brief" << "brief.html";
    // Neither the default nor the pattern "*" offers an extension, so the name stays as typed.
    QTest::newRow("no default, no plain type") << true << "Alle Dateien|*" << "" << 1 << "brief" << "brief";
    QTest::newRow("typed extension") << true << standardFilter << "txt" << 1 << "brief.html" << "brief.html";
    // The name already ends in an extension, ".c", so nothing is added although the HTML type is
    // chosen.
    QTest::newRow("typed other extension") << true << standardFilter << "txt" << 2 << "a.b.c" << "a.b.c";
    QTest::newRow("several patterns") << true << "Text|*.txt;*.text" << "txt" << 1 << "brief" << "brief.txt";
    QTest::newRow("open, missing file") << false << standardFilter << "txt" << 1 << "fehlt" << "fehlt.txt";
    // The counterpart of "html type" above: the same choice gives ".html" when saving, but the
    // default ".txt" when opening.
    QTest::newRow("open, html type") << false << standardFilter << "txt" << 2 << "fehlt" << "fehlt.txt";
    QTest::newRow("open, existing file") << false << standardFilter << "txt" << 1 << "vorhanden" << "vorhanden.txt";
    // clang-format on
}

void FileDialogsTest::chosenName()
{
    QFETCH(bool, saving);
    QFETCH(QString, filter);
    QFETCH(QString, defaultExt);
    QFETCH(int, type);
    QFETCH(QString, typed);
    QFETCH(QString, chosen);

    OpenFileDialog opening;
    SaveFileDialog saving_;
    // Both dialogs are made and one is used. The cast to the common base lets the conditional
    // yield a reference to the object itself, so that what Execute writes can be read from it
    // later.
    FileDialog &files = saving ? static_cast<FileDialog &>(saving_) : opening;
    files.Filter = filter;
    files.DefaultExt = defaultExt;

    DialogScript dialogs;
    // Queued before Execute, which does not return while the dialog is up.
    dialogs.on<QFileDialog>([&](QFileDialog *dialog) {
        chooseType(dialog, type);
        typeName(dialog, typed);
        confirm(dialog);
    });
    const bool confirmed = files.Execute(nullptr);
    // Checked first: if the step never ran, the results below would say nothing about typing and
    // picking.
    QVERIFY(dialogs.done());
    QVERIFY(confirmed);
    QCOMPARE(files.FileName, inFolder(chosen));
    QCOMPARE(files.FilterIndex, type);
}

// "fileName" and "filterIndex" are set before the showing; "folder", "name" and "type" are what
// the dialog must then display.
void FileDialogsTest::offersNameFolderAndType_data()
{
    QTest::addColumn<QString>("lastUsed");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<int>("filterIndex");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("type");

    // "lastUsed": the folder in which an open dialog was confirmed before ("" the test folder).
    // clang-format off
    QTest::newRow("bare name") << "unter" << "neu" << 1 << "unter" << "neu" << "Textdatei (*.txt)";
    QTest::newRow("nothing") << "unter" << "" << 2 << "unter" << "" << "HTML-Datei (*.html)";
    QTest::newRow("full path") << "" << "unter/brief.html" << 2 << "unter" << "brief.html" << "HTML-Datei (*.html)";
    // A folder given with the name goes before the last used one: the dialog starts in "anders",
    // not in "unter".
    QTest::newRow("full path wins") << "unter" << "anders/brief.txt" << 1 << "anders" << "brief.txt" << "Textdatei (*.txt)";
    // There are two types, so 7 matches none and the first is shown.
    QTest::newRow("index out of range") << "" << "neu" << 7 << "" << "neu" << "Textdatei (*.txt)";
    // clang-format on
}

void FileDialogsTest::offersNameFolderAndType()
{
    QFETCH(QString, lastUsed);
    QFETCH(QString, fileName);
    QFETCH(int, filterIndex);
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(QString, type);
    QVERIFY(QDir(folder_.path()).mkpath(QStringLiteral("unter")));
    QVERIFY(QDir(folder_.path()).mkpath(QStringLiteral("anders")));
    // The last folder is remembered outside the dialog objects: it is confirmed in an
    // OpenFileDialog here and expected in a new SaveFileDialog below.
    useFolder(lastUsed);

    SaveFileDialog files;
    files.Filter = standardFilter;
    files.FilterIndex = filterIndex;
    // A relative name other than a bare one stands for a full path in the test folder.
    files.FileName = fileName.contains(QLatin1Char('/')) ? inFolder(fileName) : fileName;
    QString shownFolder, shownName, shownType;
    QStringList types;
    DialogScript dialogs;
    // The values are read while the dialog is up and compared after it has closed. Cancelling
    // keeps this showing from confirming a folder of its own.
    dialogs.on<QFileDialog>([&](QFileDialog *dialog) {
        shownFolder = dialog->directory().absolutePath();
        shownName = nameEdit(dialog)->text();
        shownType = typeCombo(dialog)->currentText();
        for (int i = 0; i < typeCombo(dialog)->count(); ++i)
            types << typeCombo(dialog)->itemText(i);
        dialogButton(dialog, QDialogButtonBox::Cancel)->click();
    });
    files.Execute(nullptr);
    QVERIFY(dialogs.done());
    QCOMPARE(shownFolder, folder.isEmpty() ? QDir::currentPath() : inFolder(folder));
    QCOMPARE(shownName, name);
    QCOMPARE(shownType, type);
    // The combo box lists the captions alone, without the patterns, in the order of the filter.
    QCOMPARE(types, QStringList({"Textdatei (*.txt)", "HTML-Datei (*.html)"}));
    // Puts the remembered folder back, since later tests give no folder and expect the test
    // folder.
    useFolder(QString());
}

// Shows one object twice and checks that the second showing starts from what the first one stored.
void FileDialogsTest::keepsTypeAndNameForTheNextShowing()
{
    SaveFileDialog files;
    files.Filter = standardFilter;
    files.DefaultExt = QStringLiteral("txt");
    files.FileName = QStringLiteral("neu");

    DialogScript dialogs;
    dialogs.on<QFileDialog>([&](QFileDialog *dialog) {
        chooseType(dialog, 2);
        typeName(dialog, QStringLiteral("brief"));
        confirm(dialog);
    });
    bool confirmed = files.Execute(nullptr);
    QVERIFY(dialogs.done());
    QVERIFY(confirmed);
    // "brief" gets ".html" because type 2 was picked, although the default extension is "txt".
    QCOMPARE(files.FileName, inFolder(QStringLiteral("brief.html")));
    QCOMPARE(files.FilterIndex, 2);

    QString shownName;
    int shownType = -1;
    // Confirms without typing or picking, so the result can come only from what was offered. No
    // overwrite question is queued: a confirmed dialog reports a name and nobody has written
    // brief.html.
    dialogs.on<QFileDialog>([&](QFileDialog *dialog) {
        shownName = nameEdit(dialog)->text();
        shownType = typeCombo(dialog)->currentIndex();
        confirm(dialog);
    });
    confirmed = files.Execute(nullptr);
    QVERIFY(dialogs.done());
    QVERIFY(confirmed);
    // FileName holds the full path by now, yet the field shows the bare name. Row 1 of the combo
    // box is FilterIndex 2.
    QCOMPARE(shownName, QStringLiteral("brief.html"));
    QCOMPARE(shownType, 1);
    QCOMPARE(files.FileName, inFolder(QStringLiteral("brief.html")));
    QCOMPARE(files.FilterIndex, 2);
}

// Changes both type and name and then cancels; the members must read as before the showing. The
// type was not set here, so the expected 1 is its initial value.
void FileDialogsTest::cancelKeepsTheSettings()
{
    OpenFileDialog files;
    files.Filter = standardFilter;
    files.DefaultExt = QStringLiteral("txt");
    files.FileName = QStringLiteral("neu");

    DialogScript dialogs;
    dialogs.on<QFileDialog>([&](QFileDialog *dialog) {
        chooseType(dialog, 2);
        typeName(dialog, QStringLiteral("anders"));
        dialogButton(dialog, QDialogButtonBox::Cancel)->click();
    });
    const bool confirmed = files.Execute(nullptr);
    QVERIFY(dialogs.done());
    QVERIFY(!confirmed);
    QCOMPARE(files.FileName, QStringLiteral("neu"));
    QCOMPARE(files.FilterIndex, 1);
}

// "asked" says whether a question must come up, "confirmed" whether Execute returns true. The
// answer plays no part in the rows where nothing is asked.
void FileDialogsTest::existingName_data()
{
    QTest::addColumn<bool>("saving");
    QTest::addColumn<bool>("overwritePrompt");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("confirmed");

    // clang-format off
    QTest::newRow("save, Ja") << true << true << int(QMessageBox::Yes) << true << true;
    QTest::newRow("save, Nein") << true << true << int(QMessageBox::No) << true << false;
    QTest::newRow("save without prompt") << true << false << int(QMessageBox::No) << false << true;
    QTest::newRow("open never asks") << false << true << int(QMessageBox::No) << false << true;
    // clang-format on
}

void FileDialogsTest::existingName()
{
    QFETCH(bool, saving);
    QFETCH(bool, overwritePrompt);
    QFETCH(int, answer);
    QFETCH(bool, asked);
    QFETCH(bool, confirmed);

    OpenFileDialog opening;
    SaveFileDialog saving_;
    saving_.OverwritePrompt = overwritePrompt;
    FileDialog &files = saving ? static_cast<FileDialog &>(saving_) : opening;
    files.Filter = standardFilter;
    files.DefaultExt = QStringLiteral("txt");

    Question question;
    bool openAfterAnswer = false;
    DialogScript dialogs;
    dialogs.on<QFileDialog>([&](QFileDialog *dialog) {
        // With the default extension this is vorhanden.txt, which initTestCase made.
        typeName(dialog, QStringLiteral("vorhanden"));
        confirm(dialog);
        // After Nein the file dialog stays open for another name. It then has to be rejected here,
        // or Execute would never return.
        openAfterAnswer = dialog->isVisible();
        if (openAfterAnswer)
            dialog->reject();
    });
    // Runs while confirm() in the step above is still waiting for its click to be handled. It is
    // queued only for rows that expect a question, since done() checks that the steps were used.
    if (asked)
        dialogs.on<QMessageBox>(answerQuestion(question, QMessageBox::StandardButton(answer)));
    QCOMPARE(files.Execute(nullptr), confirmed);
    QVERIFY(dialogs.done());
    QCOMPARE(question.asked, asked);
    QCOMPARE(openAfterAnswer, !confirmed);
    if (asked) {
        QCOMPARE(question.title, QStringLiteral("Speichern unter"));
        QCOMPARE(question.text, germanQuestion);
        QCOMPARE(question.buttons, QStringList({"&Ja", "&Nein"}));
    }
    // A refused overwrite leaves FileName as it was, which is empty here.
    if (confirmed)
        QCOMPARE(files.FileName, inFolder(QStringLiteral("vorhanden.txt")));
    else
        QVERIFY(files.FileName.isEmpty());
}

void FileDialogsTest::reportsTheTypedName_data()
{
    QTest::addColumn<bool>("saving");
    QTest::addColumn<bool>("fullPath");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("typeAfterTyping");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("question");

    // Typed with real keys, the file type picked afterwards; "question" names the file that the
    // overwrite question names, "" when none comes up. The folder holds notiz, notiz.txt and
    // vorhanden.txt, and "altä.txt" named in Windows-1252.
    // clang-format off
    QTest::newRow("open, name without extension exists") << false << false << "notiz" << 1 << "notiz" << "";
    // The file exists exactly as typed, so opening reports it without an extension, by bare name
    // or by full path.
    QTest::newRow("open, full path without extension exists") << false << true << "notiz" << 1 << "notiz" << "";
    // The chosen type does not turn the name into vorhanden.html: when opening, the default
    // extension leads to the text file that exists.
    QTest::newRow("open, html type, text file exists") << false << false << "vorhanden" << 2 << "vorhanden.txt" << "";
    QTest::newRow("open, html type, missing file") << false << false << "fehlt" << 2 << "fehlt.txt" << "";
    QTest::newRow("save, html type, text file exists") << true << false << "vorhanden" << 2 << "vorhanden.html" << "";
    QTest::newRow("save, full path, html type, text file exists") << true << true << "vorhanden" << 2 << "vorhanden.html" << "";
    // Saving adds the extension even though "notiz" itself exists, so the question must name
    // notiz.txt, the file that would be replaced.
    QTest::newRow("save, name without extension exists") << true << false << "notiz" << 1 << "notiz.txt" << "notiz.txt";
    QTest::newRow("save, name without extension exists, html type") << true << false << "notiz" << 2 << "notiz.html" << "";
    QTest::newRow("save, name with default extension exists") << true << true << "vorhanden" << 1 << "vorhanden.txt" << "vorhanden.txt";
    // The file's name on disk is not the one that Qt makes from these letters, yet the question
    // must come up.
    QTest::newRow("save, name in Windows-1252 exists") << true << false << "altä.txt" << 1 << "altä.txt" << "altä.txt";
    QTest::newRow("save, name in Windows-1252 exists with default extension") << true << false << "altä" << 1 << "altä.txt" << "altä.txt";
    // clang-format on
}

// Types first and picks the type afterwards, so that a change of type gets the chance to alter the
// name already in the field.
void FileDialogsTest::reportsTheTypedName()
{
    QFETCH(bool, saving);
    QFETCH(bool, fullPath);
    QFETCH(QString, typed);
    QFETCH(int, typeAfterTyping);
    QFETCH(QString, chosen);
    QFETCH(QString, question);

    OpenFileDialog opening;
    SaveFileDialog saving_;
    FileDialog &files = saving ? static_cast<FileDialog &>(saving_) : opening;
    files.Filter = standardFilter;
    files.DefaultExt = QStringLiteral("txt");
    // The full path makes the dialog start in the test folder; typeName clears the offered "neu"
    // before it types.
    files.FileName = inFolder(QStringLiteral("neu"));

    Question asked;
    DialogScript dialogs;
    dialogs.on<QFileDialog>([&](QFileDialog *dialog) {
        // The user types into the name field of the active dialog.
        makeActiveWindow(dialog);
        nameEdit(dialog)->setFocus();
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        QVERIFY(nameEdit(dialog)->hasFocus());
        typeName(dialog, fullPath ? inFolder(typed) : typed);
        chooseType(dialog, typeAfterTyping);
        confirm(dialog);
    });
    if (!question.isEmpty())
        dialogs.on<QMessageBox>(answerQuestion(asked, QMessageBox::Yes));
    QVERIFY(files.Execute(nullptr));
    QVERIFY(dialogs.done());
    QCOMPARE(files.FileName, inFolder(chosen));
    QCOMPARE(asked.asked, !question.isEmpty());
    // Only the beginning is compared, as far as the file's name; existingName checks the full
    // wording.
    if (asked.asked)
        QVERIFY2(asked.text.startsWith("Die Datei " + question + " existiert"),
                 qPrintable(asked.text));
}

// Two rows use pipes made in the test folder, the third a file of the kernel that is there
// already.
void FileDialogsTest::listsFilesThatBlockWithoutReadingThem_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");

    const QString pipes = inFolder(QStringLiteral("rohre"));
    QTest::newRow("FIFO") << pipes << "rohr.txt";
    QTest::newRow("FIFO without extension") << pipes << "rohr";
    QTest::newRow("kernel messages") << "/proc"
                                     << "kmsg";
}

void FileDialogsTest::listsFilesThatBlockWithoutReadingThem()
{
    QFETCH(QString, folder);
    QFETCH(QString, name);
    const QString path = QDir(folder).filePath(name);
    // Only paths inside the test folder are created. An existing pipe is kept, since mkfifo fails
    // on a name that is taken.
    if (folder.startsWith(folder_.path())) {
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFileInfo::exists(path) || mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
    } else if (!QFileInfo(path).isReadable()) {
        QSKIP("only a file the user may read can block");
    }

    // A read of any of these files blocks until someone writes to it: the test would hang.
    OpenFileDialog files;
    files.Filter = standardFilter;
    files.FileName = inFolder(QStringLiteral("x"));
    DialogScript dialogs;
    dialogs.on<QFileDialog>([&](QFileDialog *dialog) {
        auto *model = dialog->findChild<QFileSystemModel *>();
        QVERIFY(model);
        // The spy is set up before the folder changes, so that a quick answer from the loading
        // thread is not missed.
        QSignalSpy loaded(model, &QFileSystemModel::directoryLoaded);
        dialog->setDirectory(folder);
        // Waits until the folder has been read; by then the file list has met the blocking file
        // once without stopping.
        QTRY_VERIFY(loaded.contains(QVariantList{folder}));
        // Typing the name looks the file up at once, on this thread.
        makeActiveWindow(dialog);
        nameEdit(dialog)->setFocus();
        typeName(dialog, path);
        confirm(dialog);
    });
    QVERIFY(files.Execute(nullptr));
    QVERIFY(dialogs.done());
    // The name comes back unchanged, also "rohr" without an extension, because the file exists as
    // typed.
    QCOMPARE(files.FileName, path);
}

void FileDialogsTest::describesTypesInGerman_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("type");

    // The tests run under LANG=C.UTF-8: the words must not come from the user's locale.
    // clang-format off
    QTest::newRow("text file") << "vorhanden.txt" << "Einfaches Textdokument";
    QTest::newRow("HTML file") << "seite.html" << "HTML-Dokument";
    QTest::newRow("folder") << "rohre" << "Verzeichnis";
    // clang-format on
}

// Looks at the type column of the dialog's file list, for a file or folder it makes itself.
void FileDialogsTest::describesTypesInGerman()
{
    QFETCH(QString, name);
    QFETCH(QString, type);
    const QString path = inFolder(name);
    // A dot in the row's name stands for a file, a name without one for a folder.
    if (name.contains(u'.')) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else {
        QVERIFY(QDir().mkpath(path));
    }

    OpenFileDialog files;
    files.Filter = QStringLiteral("Alle Dateien (*)|*");
    files.FileName = inFolder(QStringLiteral("x"));
    DialogScript dialogs;
    // In Qt's file system model column 2 is the type, after the name and the size.
    dialogs.on<QFileDialog>([&](QFileDialog *dialog) {
        auto *model = dialog->findChild<QFileSystemModel *>();
        QVERIFY(model);
        // The type arrives with the rest of the file's details, a moment after its name.
        QTRY_COMPARE(model->index(path, 2).data().toString(), type);
        dialog->reject();
    });
    files.Execute(nullptr);
    QVERIFY(dialogs.done());
}

// The question is asked here by confirmOverwrite alone, without a file dialog, and must have the
// same title, text and buttons as in existingName.
void FileDialogsTest::confirmOverwriteAsksTheSameQuestion_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("replace");

    // clang-format off
    QTest::newRow("Ja") << "vorhanden.txt" << int(QMessageBox::Yes) << true;
    QTest::newRow("Nein") << "vorhanden.txt" << int(QMessageBox::No) << false;
    // The tag must appear as plain characters; read as markup, "<i>" would vanish from the shown
    // text. This file is not made here, so the function asks without its being there.
    QTest::newRow("markup in the name") << "<i>kursiv.txt" << int(QMessageBox::Yes) << true;
    // clang-format on
}

void FileDialogsTest::confirmOverwriteAsksTheSameQuestion()
{
    QFETCH(QString, name);
    QFETCH(int, answer);
    QFETCH(bool, replace);

    Question question;
    DialogScript dialogs;
    dialogs.on<QMessageBox>(answerQuestion(question, QMessageBox::StandardButton(answer)));
    const bool replaced = confirmOverwrite(nullptr, inFolder(name));
    QVERIFY(dialogs.done());
    QVERIFY(question.asked);
    QCOMPARE(replaced, replace);
    QCOMPARE(question.title, QStringLiteral("Speichern unter"));
    // replace() changes the string it is called on, so it works on a copy of the constant.
    QCOMPARE(question.text, QString(germanQuestion).replace("vorhanden.txt", name));
    QCOMPARE(question.buttons, QStringList({"&Ja", "&Nein"}));
}

// Reads caption, title and place from the dialog while it is shown, then rejects it.
void FileDialogsTest::comesUpGermanAndPlaced()
{
    SaveFileDialog files;
    files.Filter = standardFilter;
    QRect frame;
    QString title, acceptCaption;
    DialogScript dialogs;
    dialogs.on<QFileDialog>([&](QFileDialog *dialog) {
        frame = dialog->frameGeometry();
        title = dialog->windowTitle();
        acceptCaption = dialogButton(dialog, QDialogButtonBox::Save)->text();
        dialog->reject();
    });
    files.Execute(nullptr);
    QVERIFY(dialogs.done());
    QCOMPARE(title, QStringLiteral("Speichern unter"));
    QCOMPARE(acceptCaption, QStringLiteral("S&peichern"));
    // Centred across the screen, with the top at one third of the height left over.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // On a screen of 1920 by 1080 at the origin, a frame of 800 by 600 has its left edge at (1920
    // - 800) / 2 = 560 and its top at (1080 - 600) / 3 = 160.
    QCOMPARE(frame.left(), screen.left() + (screen.width() - frame.width()) / 2);
    QCOMPARE(frame.top(), screen.top() + (screen.height() - frame.height()) / 3);
}

// A pattern narrows the files but not the folders, so "ordner" stays listed beside the matches.
void FileDialogsTest::wildcardFiltersTheList_data()
{
    QTest::addColumn<bool>("saving");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QStringList>("listed");

    // The dialog starts in "muster", which holds a.txt, ab.txt, b.html and the folder "ordner";
    // "folder" is where the dialog lists after the pattern, relative to the test folder.
    // clang-format off
    QTest::newRow("save, star") << true << "*.txt" << "muster" << QStringList{"a.txt", "ab.txt", "ordner"};
    QTest::newRow("open, star") << false << "*.html" << "muster" << QStringList{"b.html", "ordner"};
    // The question mark stands for exactly one character: a.txt matches, ab.txt does not.
    QTest::newRow("open, question mark") << false << "?.txt" << "muster" << QStringList{"a.txt", "ordner"};
    // The part before the slash changes the folder, the rest filters there.
    QTest::newRow("save, folder and pattern") << true << "ordner/*" << "muster/ordner" << QStringList{"innen.txt"};
    // clang-format on
}

// Types a pattern in place of a name and confirms it; the dialog must stay open, list the matches
// and report nothing.
void FileDialogsTest::wildcardFiltersTheList()
{
    QFETCH(bool, saving);
    QFETCH(QString, typed);
    QFETCH(QString, folder);
    QFETCH(QStringList, listed);
    const QDir samples(inFolder(QStringLiteral("muster")));
    // Makes "muster" as well, as the parent of "ordner".
    QVERIFY(samples.mkpath(QStringLiteral("ordner")));
    for (const char *name : {"a.txt", "ab.txt", "b.html", "ordner/innen.txt"}) {
        QFile file(samples.filePath(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

    OpenFileDialog opening;
    SaveFileDialog saving_;
    FileDialog &files = saving ? static_cast<FileDialog &>(saving_) : opening;
    files.Filter = QStringLiteral("Alle Dateien (*)|*");
    files.DefaultExt = QStringLiteral("txt");
    // Only the folder of this path counts here: it makes the dialog start in "muster".
    files.FileName = samples.filePath(QStringLiteral("neu"));
    bool openAfterConfirm = false;
    QString shownFolder, shownName;
    QStringList shown;
    DialogScript dialogs;
    dialogs.on<QFileDialog>([&](QFileDialog *dialog) {
        auto *model = dialog->findChild<QFileSystemModel *>();
        QLineEdit *name = nameEdit(dialog);
        QPushButton *cancel = dialogButton(dialog, QDialogButtonBox::Cancel);
        QVERIFY2(model && name && cancel, "no file list, name field or button to cancel");
        makeActiveWindow(dialog);
        name->setFocus();
        typeName(dialog, typed);
        confirm(dialog);
        // Read at once after the click, and before the cancel below closes the dialog for good.
        openAfterConfirm = dialog->isVisible();
        shownFolder = dialog->directory().absolutePath();
        shownName = name->text();
        // The list fills from a thread of Qt's.
        const auto listedNames = [&] {
            QStringList names;
            const QModelIndex root = model->index(shownFolder);
            for (int row = 0; row < model->rowCount(root); ++row)
                names << model->index(row, 0, root).data().toString();
            // Sorted, so that the comparison does not depend on the order of the rows in the
            // model.
            names.sort();
            return names;
        };
        // Asks the model again until the names match or the time is up, since rows come and go
        // while the filter takes effect.
        QTRY_COMPARE(listedNames(), listed);
        shown = listedNames();
        cancel->click();
    });
    const bool confirmed = files.Execute(nullptr);
    QVERIFY(dialogs.done());
    QVERIFY(openAfterConfirm);
    // Execute ends through the cancel button, so a pattern never counts as a chosen file.
    QVERIFY(!confirmed);
    QCOMPARE(shownFolder, inFolder(folder));
    QCOMPARE(shownName, typed.mid(typed.lastIndexOf(u'/') + 1));
    QCOMPARE(shown, listed);
    // Nothing was created under the typed name.
    QVERIFY(!QFileInfo::exists(samples.filePath(typed)));
}

QTEST_MAIN(FileDialogsTest)
#include "tst_filedialogs.moc"

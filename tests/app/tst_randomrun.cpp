// A long run of random user actions through the main window, with real key events: typing,
// deleting, pasting, moving the cursor, the key indicators, word wrap and write protection, New,
// Open, Save and Save As on a small set of files. After every step the window must agree with a
// small model of the document: its state, the status panel, the editor's text and the files.
//   QUILLORA_RANDOM_SEED   replays a run (the seed is printed at the start)
//   QUILLORA_RANDOM_STEPS  its length (default 2000)
#include "ShownForm.h"
#include "platform/app/GermanTranslations.h"
#include "rUziriruz.h"
#include "support/ActiveWindow.h"
#include "support/DialogScript.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QDir>
#include <QTextBlock>
#include <QtTest>

#include <deque>
#include <map>
#include <random>

namespace {

constexpr quint32 kDefaultSeed = 20261222;
constexpr int kDefaultSteps = 2000;
// Lines up to about three times as long as the editor is wide: with word wrap, some of them take
// two or three lines on the screen.
constexpr int kLongestLine = 160;

// Characters a user may type or paste: some of them Windows-1252 has, some it has not (a
// character outside the Basic Multilingual Plane, a private-use one, an invisible format one).
// Laid out by hand: clang-format versions align the wide characters differently.
// clang-format off
const QStringList kCharacters = {
    "a", "b", "x", "Z", "0", "7", " ", ".", "-", "?", "ä", "Ö", "ü", "ß",
    "€", "„", "“", "–", "…", "©", "µ", "Ω", "ł", "中", "☃", "😀", "\uE000", "\u200B",
};
// clang-format on
// Only in pasted text: control characters the code page has, and ones it has not.
const QStringList kPastedOnly = {"\t", "\u0081", "\u009D", "\u2028", "\u2029", QString(QChar(0))};

// Windows-1252 as its published table has it, for the model: 0x80 to 0x9F, where the code page
// differs from Latin-1; the five bytes it leaves undefined keep their own value, as the program
// reads them.
constexpr char16_t kHighBytes[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

QChar characterOfByte(unsigned char byte)
{
    return QChar(byte >= 0x80 && byte <= 0x9F ? kHighBytes[byte - 0x80] : char16_t(byte));
}

// The byte of a character, if Windows-1252 has one.
bool byteOfCharacter(QChar ch, unsigned char &byte)
{
    if (ch.unicode() < 0x80 || (ch.unicode() >= 0xA0 && ch.unicode() <= 0xFF)) {
        byte = static_cast<unsigned char>(ch.unicode());
        return true;
    }
    for (int i = 0; i < 32; ++i)
        if (kHighBytes[i] == ch.unicode()) {
            byte = static_cast<unsigned char>(0x80 + i);
            return true;
        }
    return false;
}

int envNumber(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok ? value : fallback;
}

// What the editor holds for a typed or pasted text: every character that Windows-1252 cannot
// write is one "?", and so is NUL; CR LF, lone CR and lone LF are one line break.
QString expectedInsert(const QString &typed)
{
    QString out;
    for (qsizetype i = 0; i < typed.size(); ++i) {
        const QChar ch = typed[i];
        if (ch == u'\r') {
            if (i + 1 < typed.size() && typed[i + 1] == u'\n')
                ++i;
            out += u'\n';
        } else if (ch == u'\n') {
            out += u'\n';
        } else if (ch.isHighSurrogate() && i + 1 < typed.size() && typed[i + 1].isLowSurrogate()) {
            ++i;
            out += u'?';
        } else {
            unsigned char byte = 0;
            out += ch.unicode() != 0 && byteOfCharacter(ch, byte) ? ch : QChar(u'?');
        }
    }
    return out;
}

QByteArray fileBytes(const QString &text)
{
    QByteArray bytes;
    for (QChar ch : text) {
        unsigned char byte = 0;
        if (ch == u'\n')
            bytes += "\r\n";
        else if (byteOfCharacter(ch, byte))
            bytes += static_cast<char>(byte);
        else
            bytes += "<not Windows-1252>";
    }
    return bytes;
}

QString textOfFile(const QByteArray &bytes)
{
    QString text;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char byte = bytes[i];
        if (byte == '\r' || byte == '\n') {
            if (byte == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
            text += u'\n';
        } else {
            text += characterOfByte(static_cast<unsigned char>(byte));
        }
    }
    return text;
}

bool linesFit(const QString &text)
{
    for (const QString &line : text.split(u'\n'))
        if (line.size() > kLongestLine)
            return false;
    return true;
}

const QString kNotGiven = QStringLiteral("<nicht vergeben>");

struct Model {
    QString text; // '\n' for a line break
    int cursor = 0;
    int anchor = -1; // start of a selection of the whole text, or -1
    bool overwrite = false;
    bool readOnly = false;
    bool wordWrap = true;
    QString dateipfad;
    bool neueDatei = true;
    bool geaendert = false;
    bool speichernEnabled = false;
    QStringList fileLabels{kNotGiven, kNotGiven, "neu.txt", ".txt", "nein", "-"};
    QString characters = "0";
    QString lines = "1";
    bool linesAsShown = false; // the line count is the one the editor shows, not yet taken
    QString einfuegen = "nein";
    QString feststelltaste = "nein";
    std::map<QString, QByteArray> files; // absolute path; absent when there is no such file

    // The change reaction, after the text changed or the editor was rebuilt.
    void changed()
    {
        geaendert = true;
        speichernEnabled = true;
        fileLabels[5] = "nein";
        characters = QString::number(text.size() + text.count(u'\n'));
        const int blocks = int(text.count(u'\n')) + 1;
        lines = QString::number(blocks - (text.isEmpty() || text.endsWith(u'\n') ? 1 : 0));
        // Wrapped, a line may take more than one line on the screen.
        linesAsShown = wordWrap;
    }
    void filed(const QString &path)
    {
        dateipfad = path;
        neueDatei = false;
        geaendert = false;
        speichernEnabled = false;
        const QFileInfo info(path);
        const QString suffix = info.fileName().contains(u'.') ? "." + info.suffix() : QString();
        fileLabels = {path, info.absolutePath() + "/", info.fileName(), suffix, "ja", "ja"};
    }
    void saved()
    {
        geaendert = false;
        speichernEnabled = false;
        fileLabels[5] = "ja";
    }
};

} // namespace

class RandomRunTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ShownForm> fixture;
    TForm1 *form = nullptr;
    Model model;
    std::mt19937 random;
    QStringList names; // the files the run works on, by name
    std::deque<QString> recent;
    int wrappedChecks = 0; // steps after which a line was shown as more than one

    int below(int n) { return int(random() % unsigned(n)); }
    bool chance(int percent) { return below(100) < percent; }
    QString editorLine() const
    {
        const qsizetype start = model.text.lastIndexOf(u'\n', model.cursor - 1) + 1;
        qsizetype end = model.text.indexOf(u'\n', model.cursor);
        if (end < 0)
            end = model.text.size();
        return model.text.mid(start, end - start);
    }
    RichEditControl *editor() const { return form->RchEdtText; }
    QString shown(const char *label) const { return fixture->shown(label); }

    void note(const QString &step)
    {
        recent.push_back(step);
        if (recent.size() > 12)
            recent.pop_front();
    }

    // ---- Editing ----

    // Replaces the selection, or inserts at the cursor (over the next character in overwrite
    // mode), as the editor does; false when the result would make a line too long.
    bool modelInsert(const QString &inserted, bool overwriting)
    {
        QString text = model.text;
        int at = model.cursor;
        if (model.anchor >= 0) {
            at = 0;
            text.clear();
        } else if (overwriting && at < text.size() && text[at] != u'\n') {
            text.remove(at, 1);
        }
        text.insert(at, inserted);
        if (!linesFit(text))
            return false;
        model.text = text;
        model.cursor = at + int(inserted.size());
        model.anchor = -1;
        return true;
    }

    void typeCharacter()
    {
        const QString typed = kCharacters[below(int(kCharacters.size()))];
        const QString inserted = expectedInsert(typed);
        note("type U+" + QString::number(QStringView(typed).toUcs4().first(), 16));
        const bool edits = !model.readOnly;
        if (edits && !modelInsert(inserted, model.overwrite)) {
            pressEnter();
            return;
        }
        const QChar first = typed[0];
        const Qt::Key key = first.isLetterOrNumber() && first.unicode() < 0x80
                                ? Qt::Key(first.toUpper().unicode())
                                : Qt::Key_unknown;
        QTest::sendKeyEvent(QTest::Click, editor(), key, typed, Qt::NoModifier);
        if (edits)
            model.changed();
    }

    void pressEnter()
    {
        note("Enter");
        const bool edits = !model.readOnly && modelInsert(QStringLiteral("\n"), false);
        QTest::keyClick(editor(), Qt::Key_Return);
        if (edits)
            model.changed();
    }

    void deleteCharacter(bool backwards)
    {
        note(backwards ? "Backspace" : "Delete");
        QString text = model.text;
        int at = model.cursor;
        bool edits = false;
        if (!model.readOnly) {
            if (model.anchor >= 0) {
                edits = !text.isEmpty();
                text.clear();
                at = 0;
            } else if (backwards && at > 0) {
                text.remove(--at, 1);
                edits = true;
            } else if (!backwards && at < text.size()) {
                text.remove(at, 1);
                edits = true;
            }
        }
        if (edits && !linesFit(text)) {
            moveCursor(); // joining these lines would make one too long
            return;
        }
        QTest::keyClick(editor(), backwards ? Qt::Key_Backspace : Qt::Key_Delete);
        if (!model.readOnly) {
            model.text = text;
            model.cursor = at;
            model.anchor = -1;
        }
        if (edits)
            model.changed();
    }

    QString pasteText()
    {
        QString text;
        if (chance(10)) {
            // Many lines at once: the text grows past the editor's height, so that its scroll
            // bar comes (or goes) and every line is wrapped at the new width.
            for (int line = 10 + below(30); line > 0; --line) {
                for (int n = below(kLongestLine / 2); n > 0; --n)
                    text += chance(15) ? QChar(u' ') : QChar(u'a' + below(26));
                text += u'\n';
            }
            return text;
        }
        const int parts = 1 + below(6);
        for (int i = 0; i < parts; ++i) {
            if (chance(25))
                text += QStringList{"\n", "\r\n", "\r"}[below(3)];
            else if (chance(15))
                text += kPastedOnly[below(int(kPastedOnly.size()))];
            else
                text += kCharacters[below(int(kCharacters.size()))];
        }
        return text;
    }

    void paste()
    {
        const QString text = pasteText();
        const bool shiftInsert = chance(30);
        QString shownText = text;
        shownText.replace(u'\n', "\\n").replace(u'\r', "\\r");
        note(QStringLiteral("paste \"%1\"%2").arg(shownText, shiftInsert ? " (Shift+Insert)" : ""));
        QGuiApplication::clipboard()->setText(text);
        bool edits = !model.readOnly;
        if (edits && !modelInsert(expectedInsert(text), false)) {
            moveCursor();
            return;
        }
        if (shiftInsert) {
            QTest::keyClick(editor(), Qt::Key_Insert, Qt::ShiftModifier);
            model.einfuegen = model.einfuegen == "ja" ? "nein" : "ja";
        } else {
            QTest::keyClick(editor(), Qt::Key_V, Qt::ControlModifier);
        }
        if (edits)
            model.changed();
    }

    void moveCursor()
    {
        switch (below(4)) {
        case 0:
            note("Left");
            QTest::keyClick(editor(), Qt::Key_Left);
            model.cursor = std::max(0, model.cursor - 1);
            break;
        case 1:
            note("Right");
            QTest::keyClick(editor(), Qt::Key_Right);
            model.cursor = std::min(int(model.text.size()), model.cursor + 1);
            break;
        case 2:
            note("Ctrl+Home");
            QTest::keyClick(editor(), Qt::Key_Home, Qt::ControlModifier);
            model.cursor = 0;
            break;
        default:
            note("Ctrl+End");
            QTest::keyClick(editor(), Qt::Key_End, Qt::ControlModifier);
            model.cursor = int(model.text.size());
            break;
        }
    }

    // Ctrl+A, then one action on the whole text.
    void onWholeText()
    {
        note("Ctrl+A");
        QTest::keyClick(editor(), Qt::Key_A, Qt::ControlModifier);
        model.anchor = 0;
        model.cursor = int(model.text.size());
        switch (below(3)) {
        case 0:
            typeCharacter();
            break;
        case 1:
            paste();
            break;
        default:
            deleteCharacter(chance(50));
            break;
        }
        if (model.anchor >= 0) {
            // Nothing replaced the selection (write protection): leave it at the end.
            note("Ctrl+End");
            QTest::keyClick(editor(), Qt::Key_End, Qt::ControlModifier);
            model.anchor = -1;
        }
    }

    void keyIndicator()
    {
        if (chance(50)) {
            note("Insert");
            QTest::keyClick(editor(), Qt::Key_Insert);
            model.einfuegen = model.einfuegen == "ja" ? "nein" : "ja";
            model.overwrite = !model.overwrite;
        } else {
            note("Caps Lock");
            QTest::keyClick(editor(), Qt::Key_CapsLock);
            model.feststelltaste = model.feststelltaste == "ja" ? "nein" : "ja";
        }
    }

    // ---- Menu commands ----

    // Alt with the menu's letter, then the item's letter in the open menu.
    void menuCommand(QMenu *menu, Qt::Key menuKey, Qt::Key itemKey, const QString &itemText)
    {
        QTest::keyClick(editor(), menuKey, Qt::AltModifier);
        QTRY_COMPARE(QApplication::activePopupWidget(), menu);
        QTest::sendKeyEvent(QTest::Click, menu, itemKey, itemText, Qt::NoModifier);
        // A disabled item leaves its menu open.
        while (QWidget *popup = QApplication::activePopupWidget())
            QTest::keyClick(popup, Qt::Key_Escape);
        // Escape from a menu leaves the menu bar in keyboard mode; one more gives the focus back.
        if (QApplication::focusWidget() == form->MainMenu)
            QTest::keyClick(form->MainMenu, Qt::Key_Escape);
        // No window manager gives the activation back after a dialog here; do what it does.
        if (!QApplication::activeWindow())
            makeActiveWindow(form);
    }

    void switchWordWrap()
    {
        note("Ansicht > Automatischer Zeilenumbruch");
        menuCommand(form->MMAnsicht, Qt::Key_A, Qt::Key_A, "a");
        model.wordWrap = !model.wordWrap;
        model.changed();
    }

    void switchWriteProtection()
    {
        note("Ansicht > Textbearbeitung sperren");
        menuCommand(form->MMAnsicht, Qt::Key_A, Qt::Key_T, "t");
        model.readOnly = !model.readOnly;
    }

    QString path(const QString &name) const { return fixture->at(name); }

    // The answers to the save dialog, with what follows from them; false when cancelled.
    bool scriptSaveAs(DialogScript &script, QStringList &plan)
    {
        if (chance(10)) {
            script.fileDialog(QString());
            plan << "cancel save dialog";
            return false;
        }
        const QString name = names[below(3)];
        const int type = 1 + below(2);
        const QString chosen = path(name);
        // The name has its extension: the file type adds none, and the file written is the one
        // named.
        script.fileDialog(chosen, type);
        plan << QStringLiteral("save as %1, type %2").arg(name).arg(type);
        if (model.files.count(chosen)) {
            const bool replace = chance(80);
            script.box(replace ? "Ja" : "Nein");
            plan << (replace ? "replace: Ja" : "replace: Nein");
            if (!replace) {
                // The save dialog stays open after "Nein".
                script.fileDialog(QString());
                return false;
            }
        }
        model.files[chosen] = fileBytes(model.text);
        model.filed(chosen);
        return true;
    }

    // The unsaved-changes prompt; false when the pending command stops.
    bool scriptPrompt(DialogScript &script, QStringList &plan)
    {
        if (!model.geaendert)
            return true;
        const int answer = below(3);
        if (answer == 0) {
            script.message(MessageButton::Cancel);
            plan << "prompt: Abbrechen";
            return false;
        }
        if (answer == 1) {
            script.message(MessageButton::No);
            plan << "prompt: Nein";
            return true;
        }
        script.message(MessageButton::Yes);
        plan << "prompt: Ja";
        if (!model.neueDatei) {
            model.files[model.dateipfad] = fileBytes(model.text);
            model.saved();
            return true;
        }
        return scriptSaveAs(script, plan);
    }

    void runMenuCommand(const QString &what, QMenu *menu, Qt::Key itemKey, const QString &itemText,
                        DialogScript &script, const QStringList &plan)
    {
        note(what + (plan.isEmpty() ? QString() : " [" + plan.join(", ") + "]"));
        menuCommand(menu, Qt::Key_D, itemKey, itemText);
        QVERIFY2(script.done(), "a dialog the step expected did not come");
    }

    void newDocument()
    {
        DialogScript script;
        QStringList plan;
        if (scriptPrompt(script, plan)) {
            model.text.clear();
            model.cursor = 0;
            model.anchor = -1;
            model.changed();
            model.neueDatei = true;
            model.geaendert = false;
            model.fileLabels = {kNotGiven, kNotGiven, "neu.txt", ".txt", "nein", "-"};
        }
        runMenuCommand("Datei > Neu", form->MMDatei, Qt::Key_N, "n", script, plan);
    }

    void open()
    {
        DialogScript script;
        QStringList plan;
        QString failure;
        if (scriptPrompt(script, plan)) {
            if (chance(10)) {
                script.fileDialog(QString());
                plan << "cancel open dialog";
            } else {
                const QString name = names[below(int(names.size()))];
                const QString chosen = path(name);
                script.fileDialog(chosen);
                plan << "open " + name;
                const auto file = model.files.find(chosen);
                if (file == model.files.end() || file->second.contains('\0')) {
                    script.box();
                    failure = QStringLiteral("Datei %1 kann nicht geöffnet werden. ").arg(chosen);
                } else {
                    model.text = textOfFile(file->second);
                    model.cursor = 0;
                    model.anchor = -1;
                    model.changed();
                    model.filed(chosen);
                }
            }
        }
        runMenuCommand("Datei > Öffnen", form->MMDatei, Qt::Key_Odiaeresis, "ö", script, plan);
        if (!failure.isEmpty()) {
            // The failure box comes last, after any question of a save the prompt asked for.
            QVERIFY(!script.boxes.isEmpty());
            QVERIFY2(script.boxes.last().startsWith(failure), qPrintable(script.boxes.last()));
        }
    }

    void save()
    {
        DialogScript script;
        QStringList plan;
        if (model.speichernEnabled) {
            if (model.neueDatei) {
                scriptSaveAs(script, plan);
            } else {
                model.files[model.dateipfad] = fileBytes(model.text);
                model.saved();
            }
        } else {
            plan << "disabled";
        }
        runMenuCommand("Datei > Speichern", form->MMDatei, Qt::Key_S, "s", script, plan);
    }

    void saveAs()
    {
        DialogScript script;
        QStringList plan;
        scriptSaveAs(script, plan);
        runMenuCommand("Datei > Speichern unter", form->MMDatei, Qt::Key_U, "u", script, plan);
    }

    // Alt+S ("Schließen") while there are changes, answered so that the window stays.
    void exitKept()
    {
        if (!model.geaendert)
            return infoBox(); // the window would close at once
        DialogScript script;
        QStringList plan;
        if (model.neueDatei && chance(50)) {
            script.message(MessageButton::Yes).fileDialog(QString());
            plan << "prompt: Ja"
                 << "cancel save dialog";
        } else {
            script.message(MessageButton::Cancel);
            plan << "prompt: Abbrechen";
        }
        note("Alt+S [" + plan.join(", ") + "]");
        QTest::keyClick(editor(), Qt::Key_S, Qt::AltModifier);
        QVERIFY2(script.done(), "a dialog the step expected did not come");
        QVERIFY(form->isVisible());
        if (!QApplication::activeWindow())
            makeActiveWindow(form);
    }

    void infoBox()
    {
        note("Alt+I");
        DialogScript script;
        script.message(MessageButton::Ok);
        QTest::keyClick(editor(), Qt::Key_I, Qt::AltModifier);
        QVERIFY2(script.done(), "the information box did not come");
        if (!QApplication::activeWindow())
            makeActiveWindow(form);
    }

    // ---- Checks ----

    QString mismatch()
    {
        QStringList found;
        auto compare = [&found](const char *what, const QString &actual, const QString &expected) {
            if (actual != expected)
                found << QStringLiteral("%1 is \"%2\", expected \"%3\"")
                             .arg(QLatin1String(what), actual, expected);
        };
        auto flag = [](bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); };
        compare("Dateipfad", form->dateipfad(), model.dateipfad);
        compare("NeueDatei", flag(form->neueDatei()), flag(model.neueDatei));
        compare("Geaendert", flag(form->geaendert()), flag(model.geaendert));
        compare("Speichern enabled", flag(form->MMSpeichern->isEnabled()),
                flag(model.speichernEnabled));
        const char *fileLabels[] = {"LblDateipfad_K2",       "LblDateipfad_ODN2",
                                    "LblDateiname_IDE2",     "LblDateiendung2",
                                    "LblBisherGespeichert2", "LblAenderungGespeichert2"};
        for (int i = 0; i < 6; ++i)
            compare(fileLabels[i], shown(fileLabels[i]), model.fileLabels[i]);
        compare("LblZeichenanzahl2", shown("LblZeichenanzahl2"), model.characters);
        // The lines as the screen shows them, from every paragraph laid out afresh.
        const int displayed = displayedLines();
        const int paragraphs = int(model.text.count(u'\n')) + 1 -
                               (model.text.isEmpty() || model.text.endsWith(u'\n') ? 1 : 0);
        wrappedChecks += displayed > paragraphs;
        compare("line count", QString::number(editor()->lineCount()), QString::number(displayed));
        if (model.linesAsShown) {
            model.lines = QString::number(displayed);
            model.linesAsShown = false;
        }
        compare("LblZeilenanzahl2", shown("LblZeilenanzahl2"), model.lines);
        compare("LblEinfuegen2", shown("LblEinfuegen2"), model.einfuegen);
        compare("LblFeststelltaste2", shown("LblFeststelltaste2"), model.feststelltaste);

        // What the editor shows, character for character: what it saves.
        QString shownText = editor()->toPlainText();
        QString modelText = model.text;
        compare("editor characters",
                QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(shownText.utf16()),
                                               shownText.size() * 2)
                                        .toHex(' ')),
                QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(modelText.utf16()),
                                               modelText.size() * 2)
                                        .toHex(' ')));
        const std::string text = editor()->text();
        compare("editor text", QString::fromLatin1(QByteArray::fromStdString(text).toHex(' ')),
                QString::fromLatin1(fileBytes(model.text).toHex(' ')));
        compare("editor length", QString::number(editor()->textLength()),
                QString::number(text.size()));
        compare("cursor", QString::number(editor()->textCursor().position()),
                QString::number(model.cursor));
        compare("overwrite", flag(editor()->overwriteMode()), flag(model.overwrite));
        compare("word wrap", flag(editor()->wordWrap()), flag(model.wordWrap));
        compare("word wrap mark", flag(form->MMAutomatischerZeilenumbruch->isChecked()),
                flag(model.wordWrap));
        compare("read only", flag(editor()->isReadOnly()), flag(model.readOnly));
        compare("focus",
                QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : "none",
                editor()->objectName());
        compare("read only mark", flag(form->MMTextbearbeitungSperren->isChecked()),
                flag(model.readOnly));

        // The folder holds exactly the files of the run, nothing left over from saving.
        const QDir folder(fixture->folder.path());
        QStringList expectedNames;
        for (const auto &[filePath, bytes] : model.files)
            expectedNames << QFileInfo(filePath).fileName();
        expectedNames.sort();
        QStringList present =
            folder.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        present.sort();
        compare("files in the folder", present.join(", "), expectedNames.join(", "));
        for (const auto &[filePath, bytes] : model.files) {
            QFile file(filePath);
            const QByteArray actual = file.open(QIODevice::ReadOnly) ? file.readAll() : "<none>";
            if (actual != bytes)
                found << QStringLiteral("%1 holds %2, expected %3")
                             .arg(QFileInfo(filePath).fileName(),
                                  QString::fromLatin1(actual.toHex(' ')),
                                  QString::fromLatin1(bytes.toHex(' ')));
        }
        return found.join("\n  ");
    }

    int displayedLines() const
    {
        QTextDocument *document = editor()->document();
        QAbstractTextDocumentLayout *layout = document->documentLayout();
        int lines = 0;
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            layout->blockBoundingRect(block); // lays the paragraph out when it is not
            lines += block.layout()->lineCount();
        }
        return lines - (document->lastBlock().length() <= 1 ? 1 : 0);
    }

    void writeFile(const QString &name, const QByteArray &bytes)
    {
        QFile file(path(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        model.files[path(name)] = bytes;
    }

private slots:
    void initTestCase() { installGermanTranslations(*qApp); }

    void randomRun()
    {
        const quint32 seed = quint32(envNumber("QUILLORA_RANDOM_SEED", int(kDefaultSeed)));
        const int steps = envNumber("QUILLORA_RANDOM_STEPS", kDefaultSteps);
        qInfo("random run: seed %u, %d steps (QUILLORA_RANDOM_SEED=%u replays it)", seed, steps,
              seed);
        random.seed(seed);

        fixture = std::make_unique<ShownForm>();
        form = fixture->form.get();
        QVERIFY(fixture->active());
        // The first three are the save targets; the others only ever get opened.
        names = {"eins.txt", "zwei.html", "drei.txt", "vier.txt", "null.txt", "fehlt.txt"};
        writeFile("eins.txt", "Erste Zeile\r\nzweite\r\n");
        writeFile("zwei.html", "<p>LF\nCR\rCRLF\r\n\x80\x81\x8d\x8f\x90\x9d\xe4\xdf</p>");
        writeFile("vier.txt", "");
        writeFile("null.txt", QByteArray("vor\0nach", 8));

        int commands = 0;
        for (int step = 1; step <= steps; ++step) {
            const int pick = below(100);
            if (pick < 24)
                typeCharacter();
            else if (pick < 30)
                for (int n = 20 + below(50); n > 0; --n) // a few words at a stretch
                    typeCharacter();
            else if (pick < 38)
                pressEnter();
            else if (pick < 46)
                deleteCharacter(true);
            else if (pick < 52)
                deleteCharacter(false);
            else if (pick < 62)
                moveCursor();
            else if (pick < 65)
                onWholeText();
            else if (pick < 73)
                paste();
            else if (pick < 77)
                keyIndicator();
            else if (pick < 80)
                switchWordWrap();
            else if (pick < 83)
                switchWriteProtection();
            else if (pick < 87)
                newDocument();
            else if (pick < 92)
                open();
            else if (pick < 95)
                save();
            else if (pick < 98)
                saveAs();
            else
                exitKept();
            commands += pick >= 77;
            if (QTest::currentTestFailed()) {
                const QStringList steps(recent.begin(), recent.end());
                qInfo("step %d of seed %u went wrong; last steps:\n  %s", step, seed,
                      qPrintable(steps.join("\n  ")));
                return;
            }

            const QString wrong = mismatch();
            if (!wrong.isEmpty()) {
                QStringList steps(recent.begin(), recent.end());
                QFAIL(qPrintable(QStringLiteral("step %1 of seed %2 went wrong:\n  %3\nlast "
                                                "steps:\n  %4")
                                     .arg(step)
                                     .arg(seed)
                                     .arg(wrong, steps.join("\n  "))));
            }
        }
        qInfo("random run: %d steps done, %d of them menu commands, %d with wrapped lines", steps,
              commands, wrappedChecks);
    }
};

QTEST_MAIN(RandomRunTest)
#include "tst_randomrun.moc"

// Word wrap and write protection in step with their menu marks, the font command, the find and
// replace commands and the information box.
#include "ShownForm.h"
#include "platform/app/GermanTranslations.h"
#include "platform/dialogs/FileDialogs.h"
#include "platform/dialogs/FindReplaceDialogs.h"
#include "platform/dialogs/FontDialog.h"
#include "rUziriruz.h"
#include "support/ActiveWindow.h"
#include "support/DialogScript.h"
#include "support/Paragraph.h"

#include <QAbstractTextDocumentLayout>
#include <QFontDialog>
#include <QTextBlock>
#include <QTextLayout>
#include <QtTest>

// The base class supplies a fresh window for every test. The helpers here run the real menu
// actions and script the dialogs these raise, so a test can switch documents without caring
// whether the current one is changed.
class EditingOptionsTest : public ShownFormTest {
    Q_OBJECT

    QString writeFile(const QString &name, const QByteArray &bytes) const
    {
        // The file is closed when this object goes out of scope on return, so its bytes are on
        // disk before the caller opens it. Writing to a name again replaces the old content.
        QFile file(fixture->at(name));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return file.fileName();
    }
    void open(const QString &path)
    {
        // A changed document raises the save prompt ahead of the file dialog, so the answers are
        // scripted in that order. "No" drops the changes; for an unchanged document no prompt is
        // expected and none is scripted.
        DialogScript script;
        if (form->geaendert())
            script.message(MessageButton::No);
        script.fileDialog(path);
        form->MMOeffnen->trigger();
        QVERIFY(script.done());
    }
    // Like open(), but "Neu" asks for no file, so an unchanged document needs no answer at all.
    void newDocument()
    {
        DialogScript script;
        if (form->geaendert())
            script.message(MessageButton::No);
        form->MMNeu->trigger();
        QVERIFY(script.done());
    }
    // A paragraph of short words about two and a half times as wide as the editor's lines.
    QByteArray paragraph() const
    {
        // Measured against this editor's current width and font, so the text fills three wrapped
        // lines on any machine: two full ones and a half.
        return QByteArray::fromStdString(paragraphOfWidths(*form->RchEdtText, 2.5));
    }

private slots:
    void initTestCase() { installGermanTranslations(*qApp); }

    void marksAndSettingsStayInStep()
    {
        QAction *wrap = form->MMAutomatischerZeilenumbruch;
        QAction *lock = form->MMTextbearbeitungSperren;
        // Wrap is switched at i = 0, 2 and 4, protection at 1 and 3. Wrap starts on and ends off
        // after three switches; protection starts off and is off again after two.
        for (int i = 0; i < 5; ++i) {
            const bool switchWrap = i % 2 == 0;
            (switchWrap ? wrap : lock)->trigger();
            QCOMPARE(wrap->isChecked(), form->RchEdtText->wordWrap());
            QCOMPARE(lock->isChecked(), form->RchEdtText->isReadOnly());
            // "Neu" and Open leave both alone.
            newDocument();
            // While i is 1 and 2 the editor is protected, so this also opens a file into a
            // read-only editor.
            open(writeFile(QStringLiteral("a.txt"), "x"));
            QCOMPARE(wrap->isChecked(), form->RchEdtText->wordWrap());
            QCOMPARE(lock->isChecked(), form->RchEdtText->isReadOnly());
        }
        QVERIFY(!wrap->isChecked());
        QVERIFY(!lock->isChecked());
    }

    void wrapSwitchMarksFiledDocumentChanged()
    {
        open(writeFile(QStringLiteral("brief.txt"), paragraph()));
        QCOMPARE(shown("LblZeilenanzahl2"), QStringLiteral("3"));
        QCOMPARE(shown("LblAenderungGespeichert2"), QStringLiteral("ja"));
        QVERIFY(!form->MMSpeichern->isEnabled());
        // Focus is given first so that the test can tell whether switching wrap takes it away; a
        // widget only has focus in an active window.
        makeActiveWindow(form);
        form->RchEdtText->setFocus();
        QTRY_VERIFY(form->RchEdtText->hasFocus());

        form->MMAutomatischerZeilenumbruch->trigger();
        // Without wrap the single paragraph is one line, however wide it is.
        QCOMPARE(shown("LblZeilenanzahl2"), QStringLiteral("1"));
        // Only the display changed, but for a document with a file the switch counts as a change
        // and enables saving.
        QCOMPARE(shown("LblAenderungGespeichert2"), QStringLiteral("nein"));
        QVERIFY(form->MMSpeichern->isEnabled());
        QVERIFY(form->geaendert());
        QVERIFY(form->RchEdtText->hasFocus());
        // The switch must neither lose nor add a byte, and must leave the editor's text limit as
        // it is.
        QCOMPARE(form->RchEdtText->text(), paragraph().toStdString());
        QCOMPARE(form->RchEdtText->textLimit(), qint64(2147483632)); // 0x7FFFFFF0

        form->MMAutomatischerZeilenumbruch->trigger();
        QCOMPARE(shown("LblZeilenanzahl2"), QStringLiteral("3"));
        // Switching back restores the line count but not the unchanged state.
        QVERIFY(form->geaendert());
    }

    void writeProtectionStopsKeysNotCommands()
    {
        // Starting from a file gives an unchanged state, so a key that slipped through would show
        // in the status as well as in the text.
        open(writeFile(QStringLiteral("fest.txt"), "fest"));
        form->MMTextbearbeitungSperren->trigger();
        form->RchEdtText->setFocus();
        QTest::keyClicks(form->RchEdtText, QStringLiteral("xyz"));
        QTest::keyClick(form->RchEdtText, Qt::Key_Return);
        QTest::keyClick(form->RchEdtText, Qt::Key_Backspace);
        QTest::keyClick(form->RchEdtText, Qt::Key_Delete);
        QCOMPARE(form->RchEdtText->text(), std::string("fest"));
        QVERIFY(!form->geaendert());
        QCOMPARE(shown("LblAenderungGespeichert2"), QStringLiteral("ja"));

        // Switching wrap keeps the protection.
        form->MMAutomatischerZeilenumbruch->trigger();
        QVERIFY(form->RchEdtText->isReadOnly());
        QTest::keyClicks(form->RchEdtText, QStringLiteral("q"));
        QCOMPARE(form->RchEdtText->text(), std::string("fest"));

        // Commands still replace the protected text. Switching wrap has marked the document
        // changed, so open() answers the save prompt here.
        open(writeFile(QStringLiteral("anders.txt"), "anders"));
        QCOMPARE(form->RchEdtText->text(), std::string("anders"));
        newDocument();
        QCOMPARE(form->RchEdtText->textLength(), 0);

        // The second trigger lifts the protection, and typing works again.
        form->MMTextbearbeitungSperren->trigger();
        QTest::keyClicks(form->RchEdtText, QStringLiteral("frei"));
        QCOMPARE(form->RchEdtText->text(), std::string("frei"));
    }

    // The text wraps anew in a bigger font: the panel counts its lines at once, and the
    // document is no more changed than before.
    void fontChangeRecountsThePanelsLines()
    {
        open(writeFile(QStringLiteral("brief.txt"), paragraph()));
        QCOMPARE(shown("LblZeilenanzahl2"), QStringLiteral("3"));
        DialogScript script;
        // Works on the font the dialog offers and accepts it at twice the size, so the paragraph
        // needs more lines in the same width.
        script.on<QFontDialog>([](QFontDialog *dialog) {
            QFont font = dialog->currentFont();
            font.setPointSize(2 * font.pointSize());
            dialog->setCurrentFont(font);
            dialog->accept();
        });
        form->MMSchrift->trigger();
        QVERIFY(script.done());

        // The lines as the editor's own layout shows them.
        QCoreApplication::processEvents();
        const QTextDocument *doc = form->RchEdtText->document();
        const QTextBlock block = doc->firstBlock();
        // Called for its effect: asking for the rectangle makes the layout lay the block out,
        // without which lineCount() might not reflect the new font. The text is one paragraph, so
        // this block's lines are all its lines.
        doc->documentLayout()->blockBoundingRect(block);
        const int shownLines = block.layout()->lineCount();
        // Guards the next comparison: if the font had not taken effect, both counts could still
        // agree on 3.
        QVERIFY(shownLines > 3);
        QCOMPARE(shown("LblZeilenanzahl2"), QString::number(shownLines));
        QVERIFY(!form->geaendert());
        QVERIFY(!form->MMSpeichern->isEnabled());
        QCOMPARE(shown("LblAenderungGespeichert2"), QStringLiteral("ja"));
    }

    void cancelledFontDialogStillGivesItsFont()
    {
        // The height before the command, so that the -16 below proves a change despite the
        // cancelled dialog.
        QCOMPARE(form->RchEdtText->editorFont().height, 12);
        DialogScript script;
        script.on<QFontDialog>([](QFontDialog *dialog) { dialog->reject(); });
        form->MMSchrift->trigger();
        QVERIFY(script.done());
        const FontDescription font = form->RchEdtText->editorFont();
        QCOMPARE(font, form->FontDlgSchrift->Font);
        QCOMPARE(font.name, std::string("Arial"));
        // A negative height is the size in pixels with its sign turned: -16 here is the pixel size
        // 16 checked on the widget's font below.
        QCOMPARE(font.height, -16);
        QVERIFY(!font.bold && !font.italic && !font.underline && !font.strikeOut);
        QCOMPARE(toQColor(font.color), QColor(Qt::black));
        QCOMPARE(form->RchEdtText->font().pixelSize(), 16);
    }

    void confirmedFontWithColourShowsInEditor()
    {
        DialogScript script;
        script.on<QFontDialog>([](QFontDialog *dialog) {
            auto *colours = dialog->findChild<QComboBox *>(QStringLiteral("colourBox"));
            QVERIFY(colours);
            const int red = colours->findText(QStringLiteral("Rot"));
            // Setting the index from code does not emit activated, which Qt sends only for a
            // user's choice, so the signal is emitted by hand to act as the pick.
            colours->setCurrentIndex(red);
            emit colours->activated(red);
            QFont font = dialog->currentFont();
            font.setUnderline(true);
            dialog->setCurrentFont(font);
            dialog->accept();
        });
        form->MMSchrift->trigger();
        QVERIFY(script.done());
        const FontDescription font = form->RchEdtText->editorFont();
        QVERIFY(font.underline);
        QCOMPARE(toQColor(font.color), QColor(255, 0, 0));
        // The colour must reach the widget's palette as well as the stored description, or the
        // text would not be painted in it.
        QCOMPARE(form->RchEdtText->palette().color(QPalette::Text), QColor(255, 0, 0));
        QVERIFY(form->RchEdtText->font().underline());
    }

    void findAndReplaceShowWithoutBlocking()
    {
        form->MMSuchen1Click(form->MMSuchen1);
        QVERIFY(form->FindDlgFinden->isOpen());
        QVERIFY(!form->FindDlgFinden->window()->isModal());
        auto *edit =
            form->FindDlgFinden->window()->findChild<QLineEdit *>(QStringLiteral("findEdit"));
        edit->setText(QStringLiteral("Wort"));
        // Closing the window must keep the typed text in FindText.
        form->FindDlgFinden->window()->close();
        QCOMPARE(form->FindDlgFinden->FindText, QStringLiteral("Wort"));
        // The second call reuses the same window: edit is still valid and shows the text again.
        form->MMSuchen1Click(form->MMSuchen1);
        QCOMPARE(edit->text(), QStringLiteral("Wort"));

        form->MMErsetzenClick(form->MMErsetzen);
        QVERIFY(form->ReplaceDlg->isOpen());
        // Opening the replace dialog leaves the find dialog open.
        QVERIFY(form->FindDlgFinden->isOpen());
        // The main window still takes input.
        QTest::keyClicks(form->RchEdtText, QStringLiteral("a"));
        QCOMPARE(form->RchEdtText->textLength(), 1);
    }

    void informationBoxFromEveryEntry_data()
    {
        QTest::addColumn<int>("entry");
        // clang-format off
        QTest::newRow("menu item") << 0;
        QTest::newRow("button") << 1;
        QTest::newRow("Alt+I in the editor") << 2;
        // clang-format on
    }
    void informationBoxFromEveryEntry()
    {
        QFETCH(int, entry);
        // These live outside the handler, because the box is closed by the time they are compared.
        QStringList buttons;
        QString title, text;
        DialogScript script;
        script.on<MessageDialog>([&](MessageDialog *dialog) {
            title = dialog->windowTitle();
            text = dialog->textLabel()->text();
            for (QPushButton *button : dialog->buttonsInOrder())
                buttons << button->text();
            // Comes last in the handler: the click ends the box, so everything has to be copied
            // before it.
            dialog->button(MessageButton::Ok)->click();
        });
        if (entry == 0)
            form->MMInfo->trigger();
        else if (entry == 1)
            form->BitBtnInfo->click();
        else
            QTest::keyClick(form->RchEdtText, Qt::Key_I, Qt::AltModifier);
        // Waits rather than checking once, so an entry that opens the box from the event loop
        // passes too.
        QTRY_VERIFY(script.done());
        QCOMPARE(title, QStringLiteral("Informationen"));
        QCOMPARE(buttons, QStringList{"OK"});
        // clang-format off
        const QStringList lines = {
            "Quillora (V0.9)",
            "Demonstrationsprogramm zur Funktionalität eines einfachen Texteditors",
            "",
            "Quillora-Projekt, 2026",
            "",
            "Geschrieben in C++ mit Qt 6 Widgets",
            "für den Linux-Desktop.",
            "Die Nutzung ist frei und kostenlos.",
            "",
            "Kontakt: quillora@example.org",
        };
        // clang-format on
        QCOMPARE(text.split(u'\n'), lines);
    }
};

QTEST_MAIN(EditingOptionsTest)
#include "tst_editingoptions.moc"

// Word wrap and write protection in step with their menu marks, the font command, the find and
// replace commands and the information box.
#include "ShownForm.h"
#include "platform/dialogs/FileDialogs.h"
#include "platform/dialogs/FindReplaceDialogs.h"
#include "platform/dialogs/FontDialog.h"
#include "platform/dialogs/GermanTranslations.h"
#include "rUziriruz.h"
#include "support/DialogScript.h"

#include <QFontDialog>
#include <QtTest>

class EditingOptionsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ShownForm> fixture;
    TForm1 *form = nullptr;

    QString shown(const char *label) const { return fixture->shown(label); }
    QString writeFile(const QString &name, const QByteArray &bytes) const
    {
        QFile file(fixture->at(name));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return file.fileName();
    }
    void open(const QString &path)
    {
        DialogScript script;
        if (form->geaendert())
            script.message(MessageButton::No);
        script.fileDialog(path);
        form->MMOeffnen->trigger();
        QVERIFY(script.done());
    }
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
        const RichEditControl *editor = form->RchEdtText;
        const QFontMetricsF metrics(editor->font());
        const qreal width = editor->viewport()->width() - 2 * editor->document()->documentMargin();
        QByteArray text;
        while (metrics.horizontalAdvance(QString::fromLatin1(text)) < 2.5 * width)
            text += "ab ";
        return text + "ab";
    }

private slots:
    void initTestCase() { installGermanTranslations(*qApp); }
    void init()
    {
        fixture = std::make_unique<ShownForm>();
        form = fixture->form.get();
        QVERIFY(fixture->active());
    }
    void cleanup() { fixture.reset(); }

    void marksAndSettingsStayInStep()
    {
        QAction *wrap = form->MMAutomatischerZeilenumbruch;
        QAction *lock = form->MMTextbearbeitungSperren;
        for (int i = 0; i < 5; ++i) {
            const bool switchWrap = i % 2 == 0;
            (switchWrap ? wrap : lock)->trigger();
            QCOMPARE(wrap->isChecked(), form->RchEdtText->wordWrap());
            QCOMPARE(lock->isChecked(), form->RchEdtText->isReadOnly());
            // "Neu" and Open leave both alone.
            newDocument();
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
        QApplication::setActiveWindow(form);
        form->RchEdtText->setFocus();
        QTRY_VERIFY(form->RchEdtText->hasFocus());

        form->MMAutomatischerZeilenumbruch->trigger();
        QCOMPARE(shown("LblZeilenanzahl2"), QStringLiteral("1"));
        QCOMPARE(shown("LblAenderungGespeichert2"), QStringLiteral("nein"));
        QVERIFY(form->MMSpeichern->isEnabled());
        QVERIFY(form->geaendert());
        QVERIFY(form->RchEdtText->hasFocus());
        QCOMPARE(form->RchEdtText->text(), paragraph().toStdString());
        QCOMPARE(form->RchEdtText->textLimit(), RichEditControl::kMaximumTextLimit);

        form->MMAutomatischerZeilenumbruch->trigger();
        QCOMPARE(shown("LblZeilenanzahl2"), QStringLiteral("3"));
        QVERIFY(form->geaendert());
    }

    void writeProtectionStopsKeysNotCommands()
    {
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

        open(writeFile(QStringLiteral("anders.txt"), "anders"));
        QCOMPARE(form->RchEdtText->text(), std::string("anders"));
        newDocument();
        QCOMPARE(form->RchEdtText->textLength(), 0);

        form->MMTextbearbeitungSperren->trigger();
        QTest::keyClicks(form->RchEdtText, QStringLiteral("frei"));
        QCOMPARE(form->RchEdtText->text(), std::string("frei"));
    }

    void cancelledFontDialogStillGivesItsFont()
    {
        QCOMPARE(form->RchEdtText->editorFont().height, 12);
        QTimer::singleShot(0, [] {
            QTRY_VERIFY(qobject_cast<QFontDialog *>(QApplication::activeModalWidget()));
            qobject_cast<QDialog *>(QApplication::activeModalWidget())->reject();
        });
        form->MMSchrift->trigger();
        const FontDescription font = form->RchEdtText->editorFont();
        QCOMPARE(font, form->FontDlgSchrift->Font);
        QCOMPARE(font.name, std::string("Arial"));
        QCOMPARE(font.height, -16);
        QVERIFY(!font.bold && !font.italic && !font.underline && !font.strikeOut);
        QCOMPARE(toQColor(font.color), QColor(Qt::black));
        QCOMPARE(form->RchEdtText->font().pixelSize(), 16);
    }

    void confirmedFontWithColourShowsInEditor()
    {
        QTimer::singleShot(0, [] {
            QTRY_VERIFY(qobject_cast<QFontDialog *>(QApplication::activeModalWidget()));
            auto *dialog = qobject_cast<QFontDialog *>(QApplication::activeModalWidget());
            auto *colours = dialog->findChild<QComboBox *>(QStringLiteral("colourBox"));
            QVERIFY(colours);
            const int red = colours->findText(QStringLiteral("Rot"));
            colours->setCurrentIndex(red);
            emit colours->activated(red);
            QFont font = dialog->currentFont();
            font.setUnderline(true);
            dialog->setCurrentFont(font);
            dialog->accept();
        });
        form->MMSchrift->trigger();
        const FontDescription font = form->RchEdtText->editorFont();
        QVERIFY(font.underline);
        QCOMPARE(toQColor(font.color), QColor(255, 0, 0));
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
        form->FindDlgFinden->window()->close();
        QCOMPARE(form->FindDlgFinden->FindText, QStringLiteral("Wort"));
        form->MMSuchen1Click(form->MMSuchen1);
        QCOMPARE(edit->text(), QStringLiteral("Wort"));

        form->MMErsetzenClick(form->MMErsetzen);
        QVERIFY(form->ReplaceDlg->isOpen());
        QVERIFY(form->FindDlgFinden->isOpen());
        // The main window still takes input.
        QTest::keyClicks(form->RchEdtText, QStringLiteral("a"));
        QCOMPARE(form->RchEdtText->textLength(), 1);
    }

    void informationBoxFromEveryEntry_data()
    {
        QTest::addColumn<int>("entry");
        QTest::newRow("menu item") << 0;
        QTest::newRow("button") << 1;
        QTest::newRow("Alt+I in the editor") << 2;
    }
    void informationBoxFromEveryEntry()
    {
        QFETCH(int, entry);
        QStringList buttons;
        QString text;
        QTimer::singleShot(0, [&] {
            QTRY_VERIFY(qobject_cast<MessageDialog *>(QApplication::activeModalWidget()));
            auto *dialog = qobject_cast<MessageDialog *>(QApplication::activeModalWidget());
            text = dialog->textLabel()->text();
            for (QPushButton *button : dialog->buttonsInOrder())
                buttons << button->text();
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Informationen"));
            dialog->button(MessageButton::Ok)->click();
        });
        if (entry == 0)
            form->MMInfo->trigger();
        else if (entry == 1)
            form->BitBtnInfo->click();
        else
            QTest::keyClick(form->RchEdtText, Qt::Key_I, Qt::AltModifier);
        QTRY_VERIFY(!text.isEmpty());
        QCOMPARE(buttons, QStringList{"OK"});
        QCOMPARE(text, QString(TForm1::kInformationText).replace(u'\r', u'\n'));

        const QStringList lines = TForm1::kInformationText.split(u'\r');
        QCOMPARE(lines.size(), 10);
        QVERIFY(!TForm1::kInformationText.contains(u'\n'));
        QCOMPARE(lines[0], QStringLiteral("Quillora (V0.9)"));
        QCOMPARE(lines[1],
                 QStringLiteral(
                     "Demonstrationsprogramm zur Funktionalität eines einfachen Texteditors"));
        QCOMPARE(lines[3], QStringLiteral("Quillora-Projekt, 2026"));
        for (int empty : {2, 4, 8})
            QVERIFY(lines[empty].isEmpty());
        for (int own : {5, 6, 7})
            QVERIFY(!lines[own].isEmpty());
        QVERIFY(lines[9].startsWith(QStringLiteral("Kontakt: ")));
        QVERIFY(lines[9].endsWith(QStringLiteral("@example.org")));
    }
};

QTEST_MAIN(EditingOptionsTest)
#include "tst_editingoptions.moc"

// The main window: its start state, the change reaction, the key indicators, the access keys,
// the menus and the failure box.
#include "ShownForm.h"
#include "platform/app/Application.h"
#include "platform/app/Failures.h"
#include "rUziriruz.h"

#include <QMenu>
#include <QMessageBox>
#include <QScrollBar>
#include <QtTest>

// Checks the window from the outside, by sending keys to the focused widget, resizing and reading
// back captions, labels and focus. The tests count on the start state: an empty untitled document,
// focus in the editor and indicators showing "nein". Menus open through the event loop, so those
// checks poll with QTRY, whereas label changes are expected as soon as a key click returns. The
// failure test goes through Application::dispatch, which turns a thrown failure into a message
// box.
class MainWindowTest : public ShownFormTest {
    Q_OBJECT

private slots:
    void startCaptions()
    {
        QCOMPARE(form->windowTitle(), QStringLiteral("Quillora (V0.9)"));
        QCOMPARE(form->PnlUeberschrift->text(), QStringLiteral("Q u i l l o r a  (V 0.9)"));
        QCOMPARE(form->GrpBoxStatusInfos->title(), QStringLiteral("Statusinformationen"));
        QCOMPARE(form->BitBtnInfo->text(), QStringLiteral("&Info"));
        QCOMPARE(form->BitBtnSchliessen->text(), QStringLiteral("&Schließen"));
        QVERIFY(form->RchEdtText->hasFocus());
        QCOMPARE(form->RchEdtText->textLength(), qint64(0));
        // At the start "no file" shows in two ways, the flag and the empty path. Later the flag
        // alone decides, since "Neu" does not clear the path.
        QVERIFY(form->neueDatei());
        QVERIFY(!form->geaendert());
        QVERIFY(form->dateipfad().isEmpty());
    }

    // A row pairs a caption with its value label. Two start values differ from those after an
    // edit: the last change shows "-" until there is one, and the line count is 1 although an
    // emptied editor shows 0.
    void startStatusLabels_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("captionText");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("valueText");
        const char *rows[][4] = {
            // clang-format off
            {"LblDateipfad_K1", "Dateipfad (komplett):", "LblDateipfad_K2", "<nicht vergeben>"},
            {"LblDateipfad_ODN1", "Dateipfad (ohne Dateiname):", "LblDateipfad_ODN2", "<nicht vergeben>"},
            {"LblDateiname_IDE1", "Dateiname (inkl. Dateiendung):", "LblDateiname_IDE2", "neu.txt"},
            {"LblDateiendung1", "Dateiendung:", "LblDateiendung2", ".txt"},
            {"LblBisherGespeichert1", "Datei bisher gespeichert?", "LblBisherGespeichert2", "nein"},
            {"LblAenderungGespeichert1", "Letzte Änderung gespeichert?", "LblAenderungGespeichert2", "-"},
            {"LblZeichenanzahl1", "Zeichenanzahl (inkl. CR/LF):", "LblZeichenanzahl2", "0"},
            {"LblZeilenanzahl1", "Zeilenanzahl:", "LblZeilenanzahl2", "1"},
            {"LblEinfuegen1", "Einfügen-Modus aktiviert?", "LblEinfuegen2", "nein"},
            {"LblFeststelltaste1", "Feststelltaste aktiviert?", "LblFeststelltaste2", "nein"},
            // clang-format on
        };
        // The captions hold umlauts, so the C strings are converted from UTF-8 explicitly. The
        // object names are plain ASCII and need no such step.
        for (const auto &row : rows)
            QTest::newRow(row[0]) << row[0] << QString::fromUtf8(row[1]) << row[2]
                                  << QString::fromUtf8(row[3]);
    }
    void startStatusLabels()
    {
        QFETCH(QString, caption);
        QFETCH(QString, captionText);
        QFETCH(QString, value);
        QFETCH(QString, valueText);
        auto *captionLabel = form->findChild<QLabel *>(caption);
        auto *valueLabel = form->findChild<QLabel *>(value);
        QCOMPARE(captionLabel->text(), captionText);
        QCOMPARE(valueLabel->text(), valueText);
        // Captions and values form two columns at x = 16 and x = 176 on a common line. Italics
        // mark the caption alone.
        QVERIFY(captionLabel->font().italic());
        QVERIFY(!valueLabel->font().italic());
        QCOMPARE(captionLabel->x(), 16);
        QCOMPARE(valueLabel->x(), 176);
        QCOMPARE(valueLabel->y(), captionLabel->y());
        QCOMPARE(valueLabel->height(), 14);
        // The positions compared above are relative to the parent, so they mean something only if
        // the labels sit directly in the group box.
        QCOMPARE(valueLabel->parentWidget(), form->GrpBoxStatusInfos);
    }

    // "Speichern" starts disabled, in contrast to its state after "Neu". Captions written without
    // "&" have no access key yet; one is assigned when their menu opens.
    void startMenuItems_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<bool>("autoCheck");
        const struct {
            const char *item, *caption;
            bool enabled, checked, autoCheck;
        } rows[] = {
            // clang-format off
            {"MMNeu", "&Neu", true, false, false},
            {"MMOeffnen", "&Öffnen", true, false, false},
            {"MMSpeichern", "&Speichern", false, false, false},
            {"MMSpeichernUnter", "Speichern &unter", true, false, false},
            {"MMSchliessen", "Schlie&ßen", true, false, false},
            {"MMDruckeText", "&Drucke Text", true, false, false},
            {"MMDruckeFenster", "Drucke Fenster", false, false, false},
            {"MMDruckereinrichtung", "Druckereinrichtung", true, false, false},
            {"MMBeenden", "&Beenden", true, false, false},
            {"MMSuchen1", "Suchen", false, false, false},
            {"MMErsetzen", "Ersetzen", false, false, false},
            {"MMAutomatischerZeilenumbruch", "Automatischer Zeilenumbruch", true, true, true},
            {"MMTextbearbeitungSperren", "Textbearbeitung sperren", true, false, true},
            {"MMSchrift", "&Schrift", true, false, false},
            {"MMInfo", "&Info", true, false, false},
            {"MMGrossbuchstaben", "in GROSSBUCHSTABEN umwandeln", true, false, false},
            {"MMKleinbuchstaben", "in kleinbuchstaben umwandeln", true, false, false},
            {"MMWortanfangGross", "Wortanfang immer groß", true, false, false},
            // clang-format on
        };
        for (const auto &row : rows)
            QTest::newRow(row.item) << row.item << QString::fromUtf8(row.caption) << row.enabled
                                    << row.checked << row.autoCheck;
    }
    void startMenuItems()
    {
        QFETCH(QString, item);
        QFETCH(QString, caption);
        QFETCH(bool, enabled);
        QFETCH(bool, checked);
        QFETCH(bool, autoCheck);
        auto *action = form->findChild<QAction *>(item);
        // findChild returns null for an unknown name, so the row stops here instead of crashing on
        // the next line.
        QVERIFY(action);
        // Submenus get their automatic accelerators only when they open.
        QCOMPARE(action->text(), caption);
        QCOMPARE(action->isEnabled(), enabled);
        QCOMPARE(action->isChecked(), checked);
        QCOMPARE(action->isCheckable(), autoCheck);
        // No item has a shortcut, so the menu commands are reached by access keys and the mouse.
        QVERIFY(action->shortcut().isEmpty());
    }

    void menuBarOrderAndSeparators()
    {
        QStringList bar;
        for (QAction *menu : form->MainMenu->actions())
            bar << menu->text();
        QCOMPARE(bar, (QStringList{"&Datei", "&Bearbeiten", "&Suchen", "&Ansicht", "&Format",
                                   "&Hilfe"}));
        QStringList datei;
        // A separator is listed as "-" rather than by its object name, so the list shows the
        // grouping as the user sees it.
        for (QAction *item : form->MMDatei->actions())
            datei << (item->isSeparator() ? QStringLiteral("-") : item->objectName());
        QCOMPARE(datei, (QStringList{"MMNeu", "MMOeffnen", "-", "MMSpeichern", "MMSpeichernUnter",
                                     "MMSchliessen", "-", "MMDruckeText", "MMDruckeFenster",
                                     "MMDruckereinrichtung", "-", "MMBeenden"}));
        QVERIFY(form->MMDLinie1->isSeparator() && form->MMDLinie3->isSeparator());
        QVERIFY(form->MMALinie1->isSeparator());
        // The submenu's entries are enabled one by one, yet they cannot be reached while the entry
        // that opens the submenu is disabled.
        QVERIFY(!form->MMGrossKleinschreibung->menuAction()->isEnabled());
    }

    // Captions without "&" get the first letter still free in their menu. In "Drucke Fenster" the
    // D belongs to "&Drucke Text", so it gets r. In "Druckereinrichtung" D and r are gone and u
    // belongs to "Speichern &unter", which leaves c.
    void openedMenuGetsItsAccelerators()
    {
        QTest::keyClick(form->RchEdtText, Qt::Key_D, Qt::AltModifier);
        QTRY_COMPARE(QApplication::activePopupWidget(), form->MMDatei);
        QCOMPARE(form->MMDruckeFenster->text(), QStringLiteral("D&rucke Fenster"));
        QCOMPARE(form->MMDruckereinrichtung->text(), QStringLiteral("Dru&ckereinrichtung"));
    }

    // Alt+S has no row here, because the "&Schließen" button takes that key from the "&Suchen"
    // menu, as the next test shows.
    void altLetterOpensItsMenu_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("menu");
        // clang-format off
        QTest::newRow("D") << int(Qt::Key_D) << "MMDatei";
        QTest::newRow("B") << int(Qt::Key_B) << "MMBearbeiten";
        QTest::newRow("A") << int(Qt::Key_A) << "MMAnsicht";
        QTest::newRow("F") << int(Qt::Key_F) << "MMFormat";
        QTest::newRow("H") << int(Qt::Key_H) << "MMHilfe";
        // clang-format on
    }
    void altLetterOpensItsMenu()
    {
        QFETCH(int, key);
        QFETCH(QString, menu);
        QTest::keyClick(form->RchEdtText, Qt::Key(key), Qt::AltModifier);
        QTRY_COMPARE(QApplication::activePopupWidget(), form->findChild<QMenu *>(menu));
        // The letter pressed with Alt must open the menu without also being typed into the editor.
        QCOMPARE(form->RchEdtText->textLength(), qint64(0));
    }

    // The "&Suchen" menu and the "&Schließen" button share the access key S. The button has to
    // win, and with a single key press, wherever the focus is.
    void altSClicksSchliessenNotSuchen_data()
    {
        QTest::addColumn<QString>("focus");
        // clang-format off
        QTest::newRow("editor") << "RchEdtText";
        QTest::newRow("Info button") << "BitBtnInfo";
        // clang-format on
    }
    void altSClicksSchliessenNotSuchen()
    {
        QFETCH(QString, focus);
        auto *target = form->findChild<QWidget *>(focus);
        target->setFocus();
        int clicks = 0;
        connect(form->BitBtnSchliessen, &QAbstractButton::clicked, this, [&] { ++clicks; });
        QTest::keyClick(target, Qt::Key_S, Qt::AltModifier);
        // Exactly one click: an ambiguous access key would just move the focus, and a key handled
        // twice would count 2.
        QCOMPARE(clicks, 1);
        QCOMPARE(QApplication::activePopupWidget(), nullptr);
        QVERIFY(!form->isVisible()); // the exit command of an unchanged document closes at once
        QCOMPARE(form->RchEdtText->textLength(), qint64(0));
    }

    void letterAloneClicksFocusedButton()
    {
        form->BitBtnSchliessen->setFocus();
        int clicks = 0;
        connect(form->BitBtnSchliessen, &QAbstractButton::clicked, this, [&] { ++clicks; });
        // A focused button reacts to its access letter without Alt. The editor has no part in
        // this, as the key is sent to the button.
        QTest::keyClick(form->BitBtnSchliessen, Qt::Key_S);
        QCOMPARE(clicks, 1);
    }

    void altReleasedThenSOpensSuchen()
    {
        // Pressing and releasing Alt alone hands the keyboard to the menu bar. The next key is
        // therefore sent to whatever widget has the focus by then, not to the editor.
        QTest::keyClick(form->RchEdtText, Qt::Key_Alt, Qt::AltModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_S);
        // With the menu bar active, S opens "Suchen", although Alt+S held together clicks the
        // button. The order of the keys decides between the two.
        QTRY_COMPARE(QApplication::activePopupWidget(), form->MMSuchen);
        QCOMPARE(form->MMSuchen1->text(), QStringLiteral("&Suchen"));
        QCOMPARE(form->MMErsetzen->text(), QStringLiteral("&Ersetzen"));
        QVERIFY(form->isVisible());
    }

    void disabledItemsNeverRun()
    {
        QTest::keyClick(form->RchEdtText, Qt::Key_B, Qt::AltModifier);
        QTRY_COMPARE(QApplication::activePopupWidget(), form->MMBearbeiten);
        // Tries both ways into the disabled submenu, its access letter and Return. Both must leave
        // the parent menu open, since the second key is sent to the active popup.
        QTest::keyClick(form->MMBearbeiten, Qt::Key_G);
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Return);
        // That something does not appear cannot be polled for, so the event loop gets a fixed 50
        // ms in which a submenu would have opened.
        QTest::qWait(50);
        QVERIFY(!form->MMGrossKleinschreibung->isVisible());
        // The submenu never opened, so its items never got accelerators.
        QCOMPARE(form->MMGrossbuchstaben->text(), QStringLiteral("in GROSSBUCHSTABEN umwandeln"));
        // A disabled item's trigger runs no handler, even when Qt is asked directly.
        form->MMSpeichern->trigger();
        QVERIFY(fixture->dialogs.done()); // no dialog came up
    }

    void tabCyclesThreeControls()
    {
        QStringList order;
        // Four steps for three controls, so the last one shows the wrap from the editor back to
        // the Info button.
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            order << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(order,
                 (QStringList{"BitBtnInfo", "BitBtnSchliessen", "RchEdtText", "BitBtnInfo"}));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), form->RchEdtText);
        // Tab and Shift+Tab passed through the editor during the round; neither may have inserted
        // a character.
        QCOMPARE(form->RchEdtText->textLength(), qint64(0));
        QCOMPARE(form->RchEdtText->contextMenuPolicy(), Qt::NoContextMenu);
    }

    void typingRunsTheChangeReaction()
    {
        // A single key must update the counters, the saved label, the menu item and the flags
        // together, while the labels about the file stay as they were: typing gives the document
        // no name.
        QTest::keyClick(form->RchEdtText, 'a');
        QCOMPARE(shown("LblZeichenanzahl2"), QStringLiteral("1"));
        QCOMPARE(shown("LblZeilenanzahl2"), QStringLiteral("1"));
        QCOMPARE(shown("LblAenderungGespeichert2"), QStringLiteral("nein"));
        QVERIFY(form->MMSpeichern->isEnabled());
        QVERIFY(form->geaendert());
        QVERIFY(form->neueDatei());
        QCOMPARE(shown("LblDateipfad_K2"), QStringLiteral("<nicht vergeben>"));
        QCOMPARE(shown("LblDateiname_IDE2"), QStringLiteral("neu.txt"));
        QCOMPARE(shown("LblDateiendung2"), QStringLiteral(".txt"));

        QTest::keyClick(form->RchEdtText, Qt::Key_Return);
        // Return adds CR and LF, so 1 + 2 = 3 characters. The empty line behind the break is not
        // counted until "b" puts something on it.
        QCOMPARE(shown("LblZeichenanzahl2"), QStringLiteral("3"));
        QCOMPARE(shown("LblZeilenanzahl2"), QStringLiteral("1"));
        QTest::keyClick(form->RchEdtText, 'b');
        QCOMPARE(shown("LblZeilenanzahl2"), QStringLiteral("2"));

        form->RchEdtText->selectAll();
        QTest::keyClick(form->RchEdtText, Qt::Key_Delete);
        QCOMPARE(shown("LblZeichenanzahl2"), QStringLiteral("0"));
        QCOMPARE(shown("LblZeilenanzahl2"), QStringLiteral("0"));
        // Deleting the text is a change like any other. An empty editor does not bring back the
        // "-" of the start.
        QCOMPARE(shown("LblAenderungGespeichert2"), QStringLiteral("nein"));
        // The value label's width follows its text.
        auto *label = form->LblAenderungGespeichert2;
        // A label that kept its old width would cut off longer text or leave a gap after shorter
        // text, for instance when "-" turns into "nein".
        QCOMPARE(label->width(), label->sizeHint().width());
    }

    void enterInEmptyEditorCountsTwo()
    {
        // The break counts as two characters even with no text around it, so the counter goes
        // straight from 0 to 2.
        QTest::keyClick(form->RchEdtText, Qt::Key_Return);
        QCOMPARE(shown("LblZeichenanzahl2"), QStringLiteral("2"));
    }

    // The labels flip with each press the editor receives and do not read the state of the real
    // keyboard. Insert counts with Shift or Ctrl held as well, so the modifiers must not filter it
    // out.
    void keyIndicatorsCountPresses_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("label");
        // clang-format off
        QTest::newRow("Caps Lock") << int(Qt::Key_CapsLock) << 0 << "LblFeststelltaste2";
        QTest::newRow("Insert") << int(Qt::Key_Insert) << 0 << "LblEinfuegen2";
        QTest::newRow("Shift+Insert") << int(Qt::Key_Insert) << int(Qt::ShiftModifier) << "LblEinfuegen2";
        QTest::newRow("Ctrl+Insert") << int(Qt::Key_Insert) << int(Qt::ControlModifier) << "LblEinfuegen2";
        // clang-format on
    }
    void keyIndicatorsCountPresses()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, label);
        const auto press = [&] {
            QTest::keyClick(form->RchEdtText, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        };
        press();
        QCOMPARE(shown(label.toLatin1()), QStringLiteral("ja"));
        press();
        QCOMPARE(shown(label.toLatin1()), QStringLiteral("nein"));
        // Pressed while a button has the focus, the key does not reach the editor.
        form->BitBtnInfo->setFocus();
        // The label keeps "nein" here because the button got the key. A press made outside the
        // editor thus puts the label out of step with the key itself.
        QTest::keyClick(form->BitBtnInfo, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(shown(label.toLatin1()), QStringLiteral("nein"));
        // None of these presses may count as an edit, so the label still shows the "-" of the
        // start.
        QCOMPARE(shown("LblAenderungGespeichert2"), QStringLiteral("-"));
    }

    void failureBoxShowsMessageAndProgramGoesOn()
    {
        QString title, text, buttons;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        DialogScript script;
        // Copies what the box shows while it is open, since it may be gone once dispatch returns,
        // and then clicks a button so that dispatch can return at all.
        script.on<QMessageBox>([&](QMessageBox *box) {
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            for (QAbstractButton *button : box->buttons())
                buttons += button->text();
            box->buttons().first()->click();
        });
        bool after = false;
        // The exception must end the handler, not the program: dispatch catches it, shows its text
        // and returns normally. The assignment after the throw proves that the handler did not
        // carry on.
        Application::dispatch([&] {
            throw FileOpenFailure("Datei /x kann nicht geöffnet werden. Datei nicht gefunden");
            after = true;
        });
        QVERIFY(script.done());
        QCOMPARE(title, QStringLiteral("app_tst_mainwindow"));
        // The message is thrown without a final full stop, and the box adds it.
        QCOMPARE(text,
                 QStringLiteral("Datei /x kann nicht geöffnet werden. Datei nicht gefunden."));
        QCOMPARE(icon, QMessageBox::Critical);
        QCOMPARE(buttons, QStringLiteral("OK"));
        QVERIFY(!after);
        QVERIFY(form->isVisible());
        // The window must still accept input after the failure, and the character counter must
        // still follow it.
        QTest::keyClick(form->RchEdtText, 'z');
        QCOMPARE(shown("LblZeichenanzahl2"), QStringLiteral("1"));
    }

    void windowPlacementAndScrolling()
    {
        // The offscreen screen is smaller than the window: never a negative position.
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QCOMPARE(form->frameGeometry().size(), QSize(970, 594));
        // Centred, but clamped at 0: on a screen 800 wide, (800 - 970) / 2 is -85, which would put
        // the left edge and the start of the title bar out of reach.
        QCOMPARE(form->frameGeometry().left(), std::max(0, (screen.width() - 970) / 2));
        QCOMPARE(form->frameGeometry().top(), std::max(0, (screen.height() - 594) / 2));
        QVERIFY(!(form->windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(form->windowFlags() & Qt::WindowMinimizeButtonHint);

        // The editor's place is fixed. Resizing the window changes what is visible and which
        // scroll bars appear, never the layout inside the scroll area.
        const QRect editorPlace = form->RchEdtText->geometry();
        auto *area = form->ContentArea;
        QVERIFY(!area->horizontalScrollBar()->isVisible());
        // Only the width falls short. The horizontal bar takes some height for itself, and that
        // must not bring up the vertical bar as well.
        form->resize(900, 594);
        QTRY_VERIFY(area->horizontalScrollBar()->isVisible());
        QVERIFY(!area->verticalScrollBar()->isVisible());
        form->resize(900, 400);
        QTRY_VERIFY(area->verticalScrollBar()->isVisible());
        QCOMPARE(form->RchEdtText->geometry(), editorPlace);
        form->resize(1200, 800);
        QTRY_VERIFY(!area->horizontalScrollBar()->isVisible());
        // A larger window leaves the content at its designed size instead of stretching the
        // editor.
        QCOMPARE(form->RchEdtText->geometry(), editorPlace);
    }
};

// The QApplication made here takes its name from the executable, which is why the failure box
// above is titled "app_tst_mainwindow".
QTEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"

// What a screen reader reads of the main window: every control and menu item by its name, and
// the status panel's values as they change.
#include "ShownForm.h"
#include "platform/app/GermanTranslations.h"
#include "platform/dialogs/FindReplaceDialogs.h"
#include "platform/dialogs/FontDialog.h"
#include "platform/dialogs/MessageDialog.h"
#include "rUziriruz.h"

#include <QAccessible>
#include <QAction>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QtTest>

namespace {

// An access key's "&" is not read; a literal "&&" is one ampersand.
bool hasAccessMark(const QString &name)
{
    return name.contains(QRegularExpression(QStringLiteral("&(?!&)")));
}

// The roles that must carry a name. Nodes of other roles, such as the window itself or a
// separator, are walked for their children but not checked, so a new kind of control needs its
// role added here before the name checks see it.
const QList<QAccessible::Role> kControls = {QAccessible::Button,       QAccessible::StaticText,
                                            QAccessible::EditableText, QAccessible::MenuItem,
                                            QAccessible::Grouping,     QAccessible::CheckBox,
                                            QAccessible::RadioButton,  QAccessible::ComboBox};

// Flattens the tree below node into all, each parent before its children. Nothing is filtered
// here, so a control inside an unchecked container is still found; the callers pick by role.
void collect(QAccessibleInterface *node, QList<QAccessibleInterface *> &all, int depth = 0)
{
    // An object without an interface gives null and is skipped. The root has depth 0, so levels 0
    // to 20 are gathered, and the limit also ends the recursion should the tree lead back into
    // itself.
    if (!node || depth > 20)
        return;
    all << node;
    for (int i = 0; i < node->childCount(); ++i)
        collect(node->child(i), all, depth + 1);
}

} // namespace

// Each test gets its own shown window from init() and asks Qt's accessibility interfaces directly,
// as a screen reader's bridge would. The tests compare names, roles, states and relations with the
// labels and actions they belong to, so renaming a widget in the design breaks the lookups by
// object name.
class AccessibilityTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ShownForm> fixture;
    // Borrowed from fixture: valid from init() until cleanup(), and set anew before the next test.
    TForm1 *form = nullptr;

    // Looks a widget up by object name anywhere below the form. An unknown name yields null, so a
    // test that uses the result unchecked relies on the name existing. Qt owns the returned
    // interface; it must not be deleted.
    QAccessibleInterface *of(const QString &objectName) const
    {
        return QAccessible::queryAccessibleInterface(form->findChild<QObject *>(objectName));
    }

private slots:
    // Runs once before the first init(), so the German texts are in place before any window or
    // dialog is built.
    void initTestCase() { installGermanTranslations(*qApp); }
    void init()
    {
        // init() also runs for every data row, so no row sees text or settings that another one
        // left.
        fixture = std::make_unique<ShownForm>();
        form = fixture->form.get();
        QVERIFY(fixture->active());
    }
    // Destroying the fixture closes open popups and leaves the temporary folder; then the form
    // goes first and the folder last, in reverse order of declaration.
    void cleanup() { fixture.reset(); }

    void controlNames_data()
    {
        // The expected values hold for a fresh window: no text, hence a count of 0, and no file,
        // hence the placeholder path, whose angle brackets must be read literally and not taken as
        // markup.
        QTest::addColumn<QString>("object");
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("name");
        // clang-format off
        QTest::newRow("editor") << "RchEdtText" << int(QAccessible::EditableText) << "Text";
        QTest::newRow("Info button") << "BitBtnInfo" << int(QAccessible::Button) << "Info";
        QTest::newRow("Schließen button") << "BitBtnSchliessen" << int(QAccessible::Button) << "Schließen";
        QTest::newRow("heading") << "PnlUeberschrift" << int(QAccessible::StaticText) << "Q u i l l o r a  (V 0.9)";
        QTest::newRow("status panel") << "GrpBoxStatusInfos" << int(QAccessible::Grouping) << "Statusinformationen";
        QTest::newRow("count caption") << "LblZeichenanzahl1" << int(QAccessible::StaticText) << "Zeichenanzahl (inkl. CR/LF):";
        QTest::newRow("count value") << "LblZeichenanzahl2" << int(QAccessible::StaticText) << "0";
        QTest::newRow("path caption") << "LblDateipfad_K1" << int(QAccessible::StaticText) << "Dateipfad (komplett):";
        QTest::newRow("path value") << "LblDateipfad_K2" << int(QAccessible::StaticText) << "<nicht vergeben>";
        QTest::newRow("Caps Lock caption") << "LblFeststelltaste1" << int(QAccessible::StaticText) << "Feststelltaste aktiviert?";
        // clang-format on
    }
    void controlNames()
    {
        QFETCH(QString, object);
        QFETCH(int, role);
        QFETCH(QString, name);
        // A missing widget must fail here, before the role and name are asked of a null interface.
        QAccessibleInterface *control = of(object);
        QVERIFY(control);
        QCOMPARE(int(control->role()), role);
        QCOMPARE(control->text(QAccessible::Name), name);
    }

    void everyControlAndMenuItemIsNamed()
    {
        QList<QAccessibleInterface *> all;
        // Starts at the form itself, so the menu bar, the editor and the status panel are all
        // covered by one walk.
        collect(QAccessible::queryAccessibleInterface(form), all);
        QStringList menuItems;
        for (QAccessibleInterface *node : all) {
            if (!kControls.contains(node->role()))
                continue;
            const QString name = node->text(QAccessible::Name);
            // Some nodes have no QObject behind them; their message then shows an empty object
            // name and only the role.
            const QString what = node->object() ? node->object()->objectName() : QString();
            QVERIFY2(!name.trimmed().isEmpty(),
                     qPrintable(QStringLiteral("unnamed control %1 of role %2")
                                    .arg(what)
                                    .arg(int(node->role()))));
            QVERIFY2(!hasAccessMark(name), qPrintable(name));
            // The role alone is not enough: the checkable items of "Ansicht" report themselves as
            // check boxes, and only their QAction shows that they belong to a menu.
            if (node->role() == QAccessible::MenuItem || qobject_cast<QAction *>(node->object()))
                menuItems << name;
        }
        // The menu tree is read whole, submenus included, whether or not a menu was opened.
        for (const char *item : {"Datei", "Öffnen", "Speichern unter", "Schließen",
                                 "Drucke Fenster", "Beenden", "in GROSSBUCHSTABEN umwandeln",
                                 "Ersetzen", "Automatischer Zeilenumbruch", "Schrift", "Info"})
            QVERIFY2(menuItems.contains(QString::fromUtf8(item)), item);
        // The exact count catches an item that is lost or listed twice. Adding or removing a menu
        // entry means changing this number.
        QCOMPARE(menuItems.size(), 25);
    }

    void dialogControlsAreNamed_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QStringList>("someNames");
        // clang-format off
        QTest::newRow("find") << "find" << QStringList{"Suchen nach:", "Nur ganzes Wort", "Nach oben", "Abbrechen"};
        QTest::newRow("replace") << "replace" << QStringList{"Suchen nach:", "Ersetzen durch:", "Alle ersetzen"};
        QTest::newRow("unsaved-changes prompt") << "prompt" << QStringList{"Möchten Sie die Datei speichern?", "Ja", "Nein", "Abbrechen"};
        QTest::newRow("font") << "font" << QStringList{"Schriftart", "Schriftstil", "Größe", "Durchgestrichen"};
        // clang-format on
    }
    void dialogControlsAreNamed()
    {
        QFETCH(QString, dialog);
        QFETCH(QStringList, someNames);
        // Owns the prompt until the test ends. window only borrows, from here or from the form's
        // find and replace dialogs.
        std::unique_ptr<MessageDialog> prompt;
        QWidget *window = nullptr;
        QStringList names;
        QStringList unnamed;
        // Gathers its findings instead of verifying at once: a QVERIFY in a lambda leaves only the
        // lambda, and this way one failure lists every unnamed control of the dialog.
        const auto readAll = [&](QWidget *shown) {
            QList<QAccessibleInterface *> all;
            collect(QAccessible::queryAccessibleInterface(shown), all);
            for (QAccessibleInterface *node : all) {
                // The row of buttons is a grouping of its own, which no reader names.
                if (!kControls.contains(node->role()) || node->state().invisible ||
                    qobject_cast<QDialogButtonBox *>(node->object()))
                    continue;
                const QString name = node->text(QAccessible::Name);
                if (name.trimmed().isEmpty() || hasAccessMark(name))
                    unnamed << QStringLiteral("%1 (role %2) \"%3\"")
                                   .arg(node->object() ? node->object()->objectName() : QString())
                                   .arg(int(node->role()))
                                   .arg(name);
                names << name;
            }
        };
        // The font dialog has to be read from inside the script, while Execute is still running.
        // window stays null here, which skips the reading further down.
        if (dialog == u"font") {
            DialogScript script;
            script.on<QDialog>([&](QDialog *fonts) {
                readAll(fonts);
                fonts->reject();
            });
            form->FontDlgSchrift->Execute(form);
            QVERIFY(script.done());
        } else if (dialog == u"find") {
            // The find and replace dialogs are not modal: Execute returns with the window open, so
            // it can be read afterwards.
            form->FindDlgFinden->Execute(form);
            window = form->FindDlgFinden->window();
        } else if (dialog == u"replace") {
            form->ReplaceDlg->Execute(form);
            window = form->ReplaceDlg->window();
        } else {
            // Taken for every other row name. The three buttons are expected under their German
            // names "Ja", "Nein" and "Abbrechen".
            prompt = std::make_unique<MessageDialog>(
                QStringLiteral("Möchten Sie die Datei speichern?"),
                QList<MessageButton>{MessageButton::Yes, MessageButton::No, MessageButton::Cancel},
                form);
            // show() returns at once, where a modal run would wait for an answer. The prompt has
            // to be visible, because invisible nodes are skipped.
            prompt->show();
            window = prompt.get();
        }
        if (window) {
            readAll(window);
            window->close();
        }
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(", ")));
        for (const QString &name : someNames)
            QVERIFY2(names.contains(name), qPrintable(name + " not among " + names.join(", ")));
    }

    void everyValueIsReadByItsOwnName()
    {
        // A file without an extension leaves the extension's value empty.
        QFile file(fixture->at(QStringLiteral("liesmich")));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("abc") == 3);
        // Closing writes the buffered bytes out before the form reads the file.
        file.close();
        // The answer must be scripted before the trigger, since the file dialog opens while the
        // command runs.
        DialogScript script;
        script.fileDialog(file.fileName());
        form->MMOeffnen->trigger();
        QVERIFY(script.done());
        QTRY_COMPARE(form->LblDateiname_IDE2->text(), QStringLiteral("liesmich"));
        QCOMPARE(form->LblDateiendung2->text(), QString());

        // The label shows nothing, yet its accessible name is the word "leer", so a reader has
        // something to say for the empty value.
        QCOMPARE(of("LblDateiendung2")->text(QAccessible::Name), QStringLiteral("leer"));
        // The others read as they show.
        for (QLabel *value : form->GrpBoxStatusInfos->findChildren<QLabel *>()) {
            // Captions end in 1 and values in 2. The extension is left out because its name
            // differs from its text on purpose.
            if (!value->objectName().endsWith(u'2') || value == form->LblDateiendung2)
                continue;
            // Checked first, because an empty name would match an empty text and pass the
            // comparison.
            QVERIFY2(!value->text().isEmpty(), qPrintable(value->objectName()));
            QCOMPARE(QAccessible::queryAccessibleInterface(value)->text(QAccessible::Name),
                     value->text());
        }
    }

    // A reader learns of each value which caption it stands under, besides the panel's title.
    void valuesAreLabelledByTheirCaptions()
    {
        for (QLabel *value : form->GrpBoxStatusInfos->findChildren<QLabel *>()) {
            if (!value->objectName().endsWith(u'2'))
                continue;
            // Swaps the last character: "LblDateipfad_K2" becomes "LblDateipfad_K1".
            const QString captionName = value->objectName().chopped(1) + u'1';
            QAccessibleInterface *caption = of(captionName);
            QVERIFY(caption);
            // Only the first relation has to be the caption; further ones may follow it.
            const auto labels = of(value->objectName())->relations(QAccessible::Label);
            QVERIFY2(!labels.isEmpty() && labels.first().first == caption,
                     qPrintable(value->objectName() + " is not labelled by " + captionName));
            // The opposite direction is stricter: a caption labels exactly one object, its value.
            const auto labelled = caption->relations(QAccessible::Labelled);
            QVERIFY2(labelled.size() == 1 && labelled.first().first->object() == value,
                     qPrintable(captionName + " does not label " + value->objectName()));
        }
    }

    // The two items of "Ansicht" are read with their tick, set or not, before and after a
    // click, as check boxes in their menu.
    void viewItemsAreReadWithTheirTick()
    {
        QAccessibleInterface *view = nullptr;
        QList<QAccessibleInterface *> all;
        collect(QAccessible::queryAccessibleInterface(form->MMAnsicht), all);
        QMap<QString, QAccessibleInterface *> items;
        // Separators are actions too, so they are excluded by role.
        for (QAccessibleInterface *node : all)
            if (qobject_cast<QAction *>(node->object()) && node->role() != QAccessible::Separator)
                items.insert(node->text(QAccessible::Name), node);
        view = QAccessible::queryAccessibleInterface(form->MMAnsicht);
        // QMap sorts its keys, so first() below is word wrap and last() is the write protection.
        QCOMPARE(items.keys(),
                 (QStringList{"Automatischer Zeilenumbruch", "Textbearbeitung sperren"}));
        // The first pass finds wrap on and protection off. Both are then triggered, and the second
        // pass must read the reverse from the same interfaces.
        for (int click = 0; click < 2; ++click) {
            for (QAccessibleInterface *item : items) {
                const auto *action = static_cast<QAction *>(item->object());
                QCOMPARE(int(item->role()), int(QAccessible::CheckBox));
                QVERIFY(item->state().checkable);
                // The state's flags are bit fields; the cast gives both sides of the comparison
                // the type bool.
                QCOMPARE(bool(item->state().checked), action->isChecked());
                QCOMPARE(item->parent()->object(), form->MMAnsicht);
            }
            QCOMPARE(bool(items.first()->state().checked), click == 0);
            QCOMPARE(bool(items.last()->state().checked), click == 1);
            if (click == 0) {
                form->MMAutomatischerZeilenumbruch->trigger();
                form->MMTextbearbeitungSperren->trigger();
                QTRY_VERIFY(form->MMTextbearbeitungSperren->isChecked());
            }
        }
        QVERIFY(view);
    }

    void valuesAreReadAsTheUserTypes()
    {
        // The desktop's accessibility bus is told of each change; offscreen there is none, so
        // the end-to-end test listens there. Here: what a reader asking now gets.
        QTest::keyClicks(form->RchEdtText, QStringLiteral("ab"));
        QTest::keyClick(form->RchEdtText, Qt::Key_Return);
        // The line break counts as CR and LF: 2 letters + 2 = 4. The empty line after it does not
        // raise the line count, which stays 1.
        QCOMPARE(of("LblZeichenanzahl2")->text(QAccessible::Name), QStringLiteral("4"));
        QCOMPARE(of("LblZeilenanzahl2")->text(QAccessible::Name), QStringLiteral("1"));
        QCOMPARE(of("LblAenderungGespeichert2")->text(QAccessible::Name), QStringLiteral("nein"));
        // The editor keeps its fixed name; what is typed must not replace it.
        QCOMPARE(of("RchEdtText")->text(QAccessible::Name), QStringLiteral("Text"));
    }
};

QTEST_MAIN(AccessibilityTest)
#include "tst_accessibility.moc"

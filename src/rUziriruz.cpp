/*
 * Runs the editor's main window: it builds the window, connects menus, buttons and the text
 * control to handlers, and keeps the open file's state in step with the status panel. Dateipfad
 * and NeueDatei say where a save goes, Geaendert whether there is unsaved text, and fileIdentity_
 * with identityPath_ what the file was when last read or written. "Neu", "Öffnen" and closing
 * first ask SpeichernAbfrage and stop when it returns false. Both save commands write through
 * saveTo, and the state changes only after it has returned true. Printing goes through one
 * Printer, made when first needed.
 */
#include "rUziriruz.h"

#include "document/Cp1252.h"
#include "document/FileStatus.h"
#include "document/PathRules.h"
#include "document/ProgramVersion.h"
#include "document/StatusWords.h"
#include "platform/app/AccessKeys.h"
#include "platform/app/Application.h"
#include "platform/app/CheckableMenuItemAccessible.h"
#include "platform/app/ClassicStyle.h"
#include "platform/app/ClosePrompt.h"
#include "platform/app/IdleMenuBarFocus.h"
#include "platform/app/LongWork.h"
#include "platform/app/MenuAccelerators.h"
#include "platform/app/Pictures.h"
#include "platform/app/WindowPlacement.h"
#include "platform/commands/FileCommands.h"
#include "platform/dialogs/FileDialogs.h"
#include "platform/dialogs/FindReplaceDialogs.h"
#include "platform/dialogs/FontDialog.h"
#include "platform/dialogs/MessageDialog.h"
#include "platform/files/TextFileIO.h"
#include "platform/print/CupsPrintingSystem.h"
#include "platform/print/PrintDialog.h"
#include "platform/print/Printer.h"
#include "platform/print/PrinterSetupDialog.h"
#include "platform/print/TextPrint.h"
#include "platform/print/WindowImage.h"
#include "printing/WindowPrintFit.h"

#include <QFileInfo>

namespace {

// Used for the first resize and again by placeMainWindow when the window is shown, so the two
// cannot disagree.
constexpr QSize kOuterSize(970, 594);

QString fromUtf8(std::string_view text)
{
    // The length is passed along because a string_view need not end in a null character.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QFont designFont(int negativeHeight, bool bold = false, bool italic = false)
{
    FontDescription font;
    font.height = negativeHeight;
    font.bold = bold;
    font.italic = italic;
    return toQFont(font);
}

// Pairs of label and pattern divided by bars, here two file types; FormCreate gives the same
// filter to the open and the save dialog.
const QString kFileFilter = QStringLiteral("Textdatei (*.txt)|*.txt|HTML-Datei (*.html)|*.html");

} // namespace

TForm1::TForm1(QWidget *parent)
    : QMainWindow(parent), OpenDlgOeffnen(std::make_unique<OpenFileDialog>()),
      SaveDlgSpeichern(std::make_unique<SaveFileDialog>()),
      FontDlgSchrift(std::make_unique<FontDialog>()), FindDlgFinden(std::make_unique<FindDialog>()),
      ReplaceDlg(std::make_unique<ReplaceDialog>()),
      PrintDlgDrucken(std::make_unique<PrintDialog>()),
      PrinterSetupDlgDrucken(std::make_unique<PrinterSetupDialog>())
{
    // Before anything of the menus is read.
    presentCheckableMenuItems();
    // Creates the menus, labels and buttons that everything below dereferences, so nothing that
    // touches them may move above it.
    setupUi(this);
    // With CustomizeWindowHint Qt adds no default decorations: the window asks for just the ones
    // listed, and a maximize button is not among them.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    applyDesignFonts();

    // The separator lines, under the names the window refers to them by.
    const QList<QAction *> dateiItems = MMDatei->actions();
    // Collected in menu order, so the numbers below count separators, not menu items. value()
    // gives a null pointer where the menu has fewer, instead of failing as at() would.
    QList<QAction *> separators;
    for (QAction *item : dateiItems)
        if (item->isSeparator())
            separators << item;
    MMDLinie1 = separators.value(0);
    MMDLinie2 = separators.value(1);
    MMDLinie3 = separators.value(2);
    MMALinie1 = MMAnsicht->actions().value(1);

    OpenDlgOeffnen->DefaultExt = QStringLiteral("txt");
    SaveDlgSpeichern->DefaultExt = QStringLiteral("txt");
    SaveDlgSpeichern->FileName = QStringLiteral("neu");
    SaveDlgSpeichern->OverwritePrompt = true;

    // A click on the empty area then does not take the keyboard focus from the editor.
    ContentArea->setFocusPolicy(Qt::NoFocus);
    BitBtnInfo->setIcon(helpPicture());
    BitBtnSchliessen->setIcon(exitPicture());
    new AccessKeys(this, {BitBtnInfo, BitBtnSchliessen}, AccessKeys::LettersAlone::OnFocusedButton);
    // The question is handed over as a callback, so closing by way of closePrompt_ can use the
    // same SpeichernAbfrage as the commands do.
    closePrompt_ = new ClosePrompt(this, [this] { return SpeichernAbfrage(); });

    installAutomaticAccelerators(MainMenu);
    keepFocusOffIdleMenuBar(MainMenu, RchEdtText);
    // Bound only now: whatever the widgets signalled while setupUi and applyDesignFonts set them
    // up reached no handler, so it could not mark the text as changed.
    bindHandlers();
    RchEdtText->setFocus();
    resize(kOuterSize.width(), kOuterSize.height());
    placeWhenShown(this, [](QWidget *window) {
        placeMainWindow(window, kOuterSize);
        // The keyboard focus goes to the editor once the window is active; ask for it also
        // where no window manager hands it out.
        window->activateWindow();
    });

    // The creation notification: the design is loaded.
    Application::dispatch([this] { FormCreate(this); });
}

// Defined here and not in the header because unique_ptr needs the complete dialog and printer
// types to delete them, and this is where their headers are included.
TForm1::~TForm1() = default;

void TForm1::applyDesignFonts()
{
    // Heights are pixels: negative for the character height without internal leading.
    setFont(designFont(-11));
    // Set explicitly, since the menu bar would otherwise inherit the window's font set just above.
    MainMenu->setFont(QApplication::font(MainMenu));
    PnlUeberschrift->setFont(designFont(-24, true));
    // Changes a copy of the present palette, so the heading's other colours stay as they were.
    QPalette heading = PnlUeberschrift->palette();
    heading.setColor(QPalette::WindowText, QColor(0, 0, 128));
    PnlUeberschrift->setPalette(heading);
    GrpBoxStatusInfos->setFont(designFont(-11, true));
    useClassicStyle(GrpBoxStatusInfos);
    for (QLabel *label : GrpBoxStatusInfos->findChildren<QLabel *>()) {
        // The object names carry the pairing: one ending in 2 is a value, any other a caption, set
        // in italics. A caption's buddy is found by replacing its last character with 2, so X1
        // leads to X2; renaming a label in the design breaks the pair.
        const bool caption = !label->objectName().endsWith(u'2');
        label->setFont(designFont(-11, false, caption));
        // Puts back the text the label already has, for the side effects: the width is fitted to
        // the font just set, and an empty value gets its accessible name. It has to follow
        // setFont.
        showStatus(label, label->text().toStdString());
        // A screen reader reads each value under its own caption, not only the panel's title.
        if (caption)
            label->setBuddy(
                GrpBoxStatusInfos->findChild<QLabel *>(label->objectName().chopped(1) + u'2'));
    }
}

void TForm1::bindHandlers()
{
    // Wraps a handler so that it receives the component as its sender. The bound lambda takes no
    // parameters, so a handler does not see the signal's own arguments, such as the checked state
    // of a menu item.
    const auto onClick = [this](auto *component, auto signal, void (TForm1::*handler)(QObject *)) {
        Application::bind(component, signal, this,
                          [this, component, handler] { (this->*handler)(component); });
    };
    // clang-format off
    onClick(MMNeu,                        &QAction::triggered, &TForm1::MMNeuClick);
    onClick(MMOeffnen,                    &QAction::triggered, &TForm1::MMOeffnenClick);
    onClick(MMSpeichern,                  &QAction::triggered, &TForm1::MMSpeichernClick);
    onClick(MMSpeichernUnter,             &QAction::triggered, &TForm1::MMSpeichernUnterClick);
    onClick(MMDruckeText,                 &QAction::triggered, &TForm1::MMDruckeTextClick);
    onClick(MMDruckeFenster,              &QAction::triggered, &TForm1::MMDruckeFensterClick);
    onClick(MMDruckereinrichtung,         &QAction::triggered, &TForm1::MMDruckereinrichtungClick);
    // Shares the close button's handler, so both ways out ask about unsaved text alike.
    onClick(MMBeenden,                    &QAction::triggered, &TForm1::BitBtnSchliessenClick);
    onClick(MMSuchen1,                    &QAction::triggered, &TForm1::MMSuchen1Click);
    onClick(MMErsetzen,                   &QAction::triggered, &TForm1::MMErsetzenClick);
    onClick(MMAutomatischerZeilenumbruch, &QAction::triggered, &TForm1::MMAutomatischerZeilenumbruchClick);
    onClick(MMTextbearbeitungSperren,     &QAction::triggered, &TForm1::MMTextbearbeitungSperrenClick);
    onClick(MMSchrift,                    &QAction::triggered, &TForm1::MMSchriftClick);
    onClick(MMInfo,                       &QAction::triggered, &TForm1::BitBtnInfoClick);
    onClick(BitBtnInfo,                   &QAbstractButton::clicked, &TForm1::BitBtnInfoClick);
    onClick(BitBtnSchliessen,             &QAbstractButton::clicked, &TForm1::BitBtnSchliessenClick);
    onClick(RchEdtText,                   &RichEditControl::changed, &TForm1::RchEdtTextChange);
    // The handler takes the key by reference, but that refers to the lambda's own copy: a change
    // made to it there ends with the call.
    Application::bind(RchEdtText, &RichEditControl::keyDown, this,
                      [this](std::uint16_t key, Qt::KeyboardModifiers shift) { RchEdtTextKeyDown(RchEdtText, key, shift); });
    Application::bind(RchEdtText, &RichEditControl::mouseDown, this,
                      [this](Qt::MouseButton button, Qt::KeyboardModifiers shift, QPoint at) { RchEdtTextMouseDown(RchEdtText, button, shift, at); });
    // clang-format on
}

void TForm1::showStatus(QLabel *label, std::string_view text)
{
    label->setText(fromUtf8(text));
    // A label without text would be read by the group box's title.
    label->setAccessibleName(text.empty() ? QStringLiteral("leer") : QString());
    // Has to follow setText, as the size hint depends on the new text. The height stays that of
    // the design.
    label->resize(label->sizeHint().width(), label->height());
}

void TForm1::showFileStatus()
{
    // Works from the path and NeueDatei alone and does not look at Geaendert. A caller whose text
    // is unsaved must set the "change saved" value again afterwards, as MMOeffnenClick does for a
    // backup copy. The character and line counts are left alone.
    const FileStatus shown = fileStatus(Dateipfad.toStdString(), NeueDatei);
    showStatus(LblDateipfad_K2, shown.path);
    showStatus(LblDateipfad_ODN2, shown.directory);
    showStatus(LblDateiname_IDE2, shown.name);
    showStatus(LblDateiendung2, shown.extension);
    showStatus(LblBisherGespeichert2, shown.everSaved);
    showStatus(LblAenderungGespeichert2, shown.changeSaved);
}

// ---- Document state and status panel ----

void TForm1::FormCreate(QObject *)
{
    // Runs at start, dispatched by the constructor, and again for "Neu", so it has to set back
    // what an earlier file left behind.
    setWindowTitle(fromUtf8(kWindowCaption));
    PnlUeberschrift->setText(fromUtf8(kHeadingText));
    OpenDlgOeffnen->Filter = kFileFilter;
    SaveDlgSpeichern->Filter = kFileFilter;
    // For "Neu" this comes after the text was cleared, so a change reported by the clearing does
    // not leave the empty document marked as unsaved.
    NeueDatei = true;
    Geaendert = false;
    // Set again although the constructor did so, because opening a file puts that file's name and
    // extension here.
    SaveDlgSpeichern->DefaultExt = QStringLiteral("txt");
    SaveDlgSpeichern->FileName = QStringLiteral("neu");
    showFileStatus();
}

void TForm1::RchEdtTextChange(QObject *)
{
    // Any change counts, without comparison to the saved text: a letter typed and deleted again
    // still leaves the document marked as changed.
    Geaendert = true;
    MMSpeichern->setEnabled(true);
    showStatus(LblAenderungGespeichert2, status::kNo);
    showStatus(LblZeichenanzahl2, std::to_string(RchEdtText->textLength()));
    showStatus(LblZeilenanzahl2, std::to_string(RchEdtText->lineCount()));
}

void TForm1::RchEdtTextKeyDown(QObject *, std::uint16_t &Key, Qt::KeyboardModifiers)
{
    constexpr std::uint16_t kCapsLock = 20;
    constexpr std::uint16_t kInsert = 45;
    QLabel *indicator = Key == kCapsLock ? LblFeststelltaste2
                        : Key == kInsert ? LblEinfuegen2
                                         : nullptr;
    // The word on the label is itself the state: each press turns the shown word into its
    // counterpart, and no separate flag is kept.
    if (indicator)
        showStatus(indicator, status::toggled(indicator->text().toStdString()));
}

void TForm1::RchEdtTextMouseDown(QObject *, Qt::MouseButton, Qt::KeyboardModifiers, QPoint) {}

// ---- File commands ----

bool TForm1::SpeichernAbfrage()
{
    // True means the pending command may go on: nothing was unsaved, the user gave the changes up,
    // or the save went through.
    if (!Geaendert)
        return true;
    switch (showMessageDialog(QStringLiteral("Möchten Sie die Datei speichern?"),
                              {MessageButton::Yes, MessageButton::No, MessageButton::Cancel},
                              this)) {
    // Geaendert stays set, so if the command is then dropped, say by cancelling the open dialog,
    // the text is still there and still marked as unsaved.
    case MessageButton::No:
        return true;
    case MessageButton::Yes:
        // MMSpeichernClick returns nothing; whether it saved is read from Geaendert, which it
        // clears only after a successful write.
        if (!NeueDatei) {
            MMSpeichernClick(this);
            // Kept unsaved ("Nein" to a file changed by another program): nothing goes on.
            return !Geaendert;
        }
        // A cancelled save dialog cancels the pending command too: nothing is lost unasked.
        return saveAs();
    default:
        return false;
    }
}

void TForm1::MMNeuClick(QObject *)
{
    if (!SpeichernAbfrage())
        return;
    RchEdtText->clearText();
    // Without this, saving the new text under the old path would be checked against the identity
    // of a file this text did not come from.
    fileIdentity_ = FileIdentity();
    identityPath_.clear();
    chosenLeftover_ = FileIdentity();
    leftoverPath_.clear();
    FormCreate(this);
}

void TForm1::MMOeffnenClick(QObject *)
{
    // Opening replaces the text, so unsaved changes are asked about first, as for "Neu".
    if (!SpeichernAbfrage())
        return;
    // Up to here and through the question about a backup copy the window's state is untouched, so
    // each early return leaves the present document as it was.
    if (!OpenDlgOeffnen->Execute(this))
        return;
    const QString chosen = OpenDlgOeffnen->FileName;
    // Kept apart from the identity of the chosen file: when the copy is opened, the text comes
    // from one file and the next save replaces the other.
    FileIdentity copyIdentity;
    const QString copy = interruptedSaveBackupOf(chosen, &copyIdentity);
    bool fromCopy = false;
    if (!copy.isEmpty()) {
        const std::optional<bool> answer = openLeftoverCopy(chosen, copy);
        if (!answer)
            return;
        fromCopy = *answer;
    }
    FileIdentity identity;
    if (fromCopy) {
        // The text is the copy's; a save replaces the file as it is now.
        identity = fileIdentityNow(chosen);
        loadEditorFile(*RchEdtText, copy, &copyIdentity);
    } else {
        loadEditorFile(*RchEdtText, chosen, &identity);
    }
    // The state is taken over only after loading, for two reasons: an exception from the load
    // leaves the old path and identity in place, and a change signalled during the load cannot
    // overwrite the Geaendert set below.
    fileIdentity_ = identity;
    identityPath_ = chosen;
    // The copy's identity is stored with the path of the file it belongs to, not its own: saveTo
    // compares its target with leftoverPath_ to decide whether this save settles the copy.
    chosenLeftover_ = fromCopy ? copyIdentity : FileIdentity();
    leftoverPath_ = fromCopy ? chosen : QString();
    RchEdtText->setTextLimit(RichEditControl::kMaximumTextLimit);
    Dateipfad = chosen;
    NeueDatei = false;
    // The copy's text is not what the file holds: it is saved only by "Speichern".
    Geaendert = fromCopy;
    MMSpeichern->setEnabled(fromCopy);
    const std::string path = Dateipfad.toStdString();
    // "Speichern unter" then proposes the name and extension of the file just opened.
    SaveDlgSpeichern->DefaultExt = fromUtf8(pathrules::extensionPart(path));
    SaveDlgSpeichern->FileName = fromUtf8(pathrules::namePart(path));
    showFileStatus();
    if (fromCopy)
        showStatus(LblAenderungGespeichert2, status::kNo);
}

// Three outcomes: true for the copy, false for the file as it is, no value for giving up the
// opening. The caller must test for a value before reading it, as false is a valid answer.
std::optional<bool> TForm1::openLeftoverCopy(const QString &path, const QString &copy)
{
    switch (showMessageDialog(
        QStringLiteral("Ein abgebrochenes Speichern hat eine Sicherungskopie des vorherigen "
                       "Textes hinterlassen: %1\r\rDie Datei %2 enthält womöglich nur einen Teil "
                       "des neuen Textes. Soll der Text von vor dem abgebrochenen Speichern "
                       "geöffnet werden?\r\r„Ja“ öffnet die Sicherungskopie, „Nein“ die Datei, "
                       "wie sie ist, und lässt die Sicherungskopie, wo sie ist.")
            .arg(copy, absoluteFilePath(path)),
        {MessageButton::Yes, MessageButton::No, MessageButton::Cancel}, this, MessageButton::Yes)) {
    case MessageButton::Yes:
        return true;
    case MessageButton::No:
        return false;
    default:
        return std::nullopt;
    }
}

void TForm1::MMSpeichernClick(QObject *)
{
    // A new document has no path to write to; saveAs asks for one and updates the flags and the
    // panel itself.
    if (NeueDatei) {
        saveAs();
        return;
    }
    // Returning with Geaendert still set is what tells SpeichernAbfrage that nothing was saved.
    if (!saveTo(Dateipfad))
        return;
    Geaendert = false;
    MMSpeichern->setEnabled(false);
    showStatus(LblAenderungGespeichert2, status::kYes);
}

void TForm1::MMSpeichernUnterClick(QObject *)
{
    saveAs();
}

bool TForm1::saveAs()
{
    if (!SaveDlgSpeichern->Execute(this))
        return false;
    // The file written is the one the dialog named and asked about (the file type gave a name
    // without extension its extension there), so the panel, a later "Speichern" and the file
    // written agree.
    const QString chosen = SaveDlgSpeichern->FileName;
    if (!saveTo(chosen))
        return false;
    // Taken over only after the write, so a cancelled or failed save leaves the document tied to
    // its former file.
    Dateipfad = chosen;
    NeueDatei = false;
    Geaendert = false;
    MMSpeichern->setEnabled(false);
    showFileStatus();
    return true;
}

// Asked from two places: by saveTo before it writes, and by the save itself through the callback.
// Anything but an explicit "Ja" counts as a refusal.
bool TForm1::overwriteChangedFile(const QString &path)
{
    return showMessageDialog(QStringLiteral("Die Datei %1 wurde seit dem Öffnen von einem anderen "
                                            "Programm geändert. Trotzdem speichern?")
                                 .arg(absoluteFilePath(path)),
                             {MessageButton::Yes, MessageButton::No}, this,
                             MessageButton::No) == MessageButton::Yes;
}

bool TForm1::saveTo(const QString &path)
{
    // An identity says something only about the path it was taken from. After opening a.txt,
    // saving as b.txt finds known false and passes an empty identity; once that is written,
    // identityPath_ is b.txt and the next "Speichern" is checked against it.
    const bool known = path == identityPath_;
    FileIdentity expected = known ? fileIdentity_ : FileIdentity();
    // What is no file now (a folder) is not written over: the save reports that.
    if (known && fileChangedOnDisk(path, expected) && !QFileInfo(path).isDir()) {
        if (!overwriteChangedFile(path))
            return false;
        // The file as it is now is the one the user agreed to replace.
        expected = fileIdentityNow(path);
    }
    // Another program may change the file while the save runs: the save looks again at the
    // last moment and asks the same.
    const bool fromLeftover = !leftoverPath_.isEmpty() && path == leftoverPath_;
    // No value means nothing was saved; the stored identities then stay as they were, and the next
    // attempt checks against them again.
    const std::optional<FileIdentity> saved = saveEditorFile(
        *RchEdtText, path, expected, [this, path] { return overwriteChangedFile(path); },
        fromLeftover ? chosenLeftover_ : FileIdentity());
    if (!saved)
        return false;
    // The program's own write changes the file too: without the new identity the next save would
    // take it for another program's change.
    fileIdentity_ = *saved;
    identityPath_ = path;
    // The copy is forgotten only once the file it belongs to has been saved. Saving under another
    // name leaves it remembered.
    if (fromLeftover) {
        chosenLeftover_ = FileIdentity();
        leftoverPath_.clear();
    }
    return true;
}

void TForm1::BitBtnSchliessenClick(QObject *)
{
    if (!SpeichernAbfrage())
        return;
    closePrompt_->closeAsked();
}

// ---- Editing options, font and information ----

void TForm1::MMAutomatischerZeilenumbruchClick(QObject *)
{
    // The menu item's mark has flipped already; the editor's own setting is what is toggled.
    LongWork work(this, QString());
    RchEdtText->setWordWrap(!RchEdtText->wordWrap(), &work);
}

void TForm1::MMTextbearbeitungSperrenClick(QObject *)
{
    // As with word wrap, the editor's setting is toggled and the menu item's mark is not
    // consulted.
    RchEdtText->setReadOnly(!RchEdtText->isReadOnly());
}

void TForm1::MMSchriftClick(QObject *)
{
    // The editor takes the dialog's font whatever the answer was.
    FontDlgSchrift->Execute(this);
    // Created after the dialog has closed, so it spans the font change and not the time the user
    // spends choosing.
    LongWork work(this, QString());
    RchEdtText->setEditorFont(FontDlgSchrift->Font, &work);
    // The text wraps anew in the new font; the document itself has not changed.
    showStatus(LblZeilenanzahl2, std::to_string(RchEdtText->lineCount()));
}

void TForm1::MMSuchen1Click(QObject *)
{
    FindDlgFinden->Execute(this);
}

void TForm1::MMErsetzenClick(QObject *)
{
    ReplaceDlg->Execute(this);
}

// Starts with the same caption FormCreate puts in the title bar. Lines are divided by \r, as in
// the other messages given to showMessageDialog.
const QString TForm1::kInformationText =
    fromUtf8(kWindowCaption) +
    QStringLiteral("\r"
                   "Demonstrationsprogramm zur Funktionalität eines einfachen Texteditors\r"
                   "\r"
                   "Quillora-Projekt, 2026\r"
                   "\r"
                   "Geschrieben in C++ mit Qt 6 Widgets\r"
                   "für den Linux-Desktop.\r"
                   "Die Nutzung ist frei und kostenlos.\r"
                   "\r"
                   "Kontakt: quillora@example.org");

void TForm1::BitBtnInfoClick(QObject *)
{
    showMessageDialog(kInformationText, {MessageButton::Ok}, this);
}

// ---- Printing ----

Printer &TForm1::printer()
{
    // Made at first use, so starting the editor does not set up printing. Both dialogs and both
    // print commands get this same object.
    if (!printer_)
        printer_ = std::make_unique<Printer>(std::make_unique<CupsPrintingSystem>());
    return *printer_;
}

void TForm1::MMDruckeTextClick(QObject *)
{
    if (!PrintDlgDrucken->Execute(this, printer()))
        return;
    printText(printer(), this, windowTitle(), RchEdtText->displayedLines());
}

void TForm1::MMDruckereinrichtungClick(QObject *)
{
    PrinterSetupDlgDrucken->Execute(this, printer());
}

void TForm1::MMDruckeFensterClick(QObject *)
{
    PrintScale = poPrintToFit;
    if (!PrintDlgDrucken->Execute(this, printer()))
        return;
    Printer &druck = printer();
    druck.setTitle(windowTitle());
    druck.beginDocument();
    try {
        // Taken after the print dialog has returned, and inside the try block because the document
        // is already begun.
        const QImage image = windowContentImage(*this);
        // An image of 1000 by 600 on a page of 5000 by 7000 would be 11666 wide at full height, so
        // the width decides: 5000 by 3000.
        const printing::DeviceSize size = printing::fitToPage(
            {image.width(), image.height()}, {druck.pageWidth(), druck.pageHeight()});
        druck.drawImage(QRect(0, 0, int(size.width), int(size.height)), image);
    } catch (...) {
        // Every beginDocument is matched by one endDocument: here when taking or drawing the image
        // throws, below otherwise. The exception then goes on to the caller.
        druck.endDocument();
        throw;
    }
    druck.endDocument();
}

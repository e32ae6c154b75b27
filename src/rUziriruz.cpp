#include "rUziriruz.h"

#include "document/Cp1252.h"
#include "document/PathRules.h"
#include "document/StatusWords.h"
#include "platform/app/Application.h"
#include "platform/app/MenuAccelerators.h"
#include "platform/app/Pictures.h"
#include "platform/dialogs/FileDialogs.h"
#include "platform/dialogs/FindReplaceDialogs.h"
#include "platform/dialogs/FontDialog.h"
#include "platform/dialogs/MessageDialog.h"
#include "platform/print/CupsPrintingSystem.h"
#include "platform/print/PrintDialog.h"
#include "platform/print/Printer.h"
#include "platform/print/PrinterSetupDialog.h"
#include "platform/print/WindowImage.h"
#include "printing/TextPageLayout.h"
#include "printing/WindowPrintFit.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QScreen>
#include <QSessionManager>
#include <QStyle>
#include <QStyleFactory>

namespace {

constexpr QSize kOuterSize(970, 594);

QString fromUtf8(std::string_view text)
{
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
    setupUi(this);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    applyDesignFonts();

    // The separator lines, under the names the window refers to them by.
    const QList<QAction *> dateiItems = MMDatei->actions();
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

    ContentArea->setFocusPolicy(Qt::NoFocus);
    BitBtnInfo->setIcon(helpPicture());
    BitBtnSchliessen->setIcon(exitPicture());
    // The buttons' access keys are the window's (see keyPressEvent), so that Alt+S clicks
    // "Schließen" and never opens the menu "Suchen".
    BitBtnInfo->setShortcut(QKeySequence());
    BitBtnSchliessen->setShortcut(QKeySequence());
    qApp->installEventFilter(this);
    connect(qApp, &QGuiApplication::commitDataRequest, this, &TForm1::commitData);

    installAutomaticAccelerators(MainMenu);
    bindHandlers();
    RchEdtText->setFocus();
    resize(kOuterSize.width(), kOuterSize.height());

    // The creation notification: the design is loaded.
    Application::dispatch([this] { FormCreate(this); });
}

TForm1::~TForm1()
{
    qApp->removeEventFilter(this);
}

void TForm1::applyDesignFonts()
{
    // Heights are pixels: negative for the character height without internal leading.
    setFont(designFont(-11));
    MainMenu->setFont(QApplication::font(MainMenu));
    PnlUeberschrift->setFont(designFont(-24, true));
    QPalette heading = PnlUeberschrift->palette();
    heading.setColor(QPalette::WindowText, QColor(0, 0, 128));
    PnlUeberschrift->setPalette(heading);
    GrpBoxStatusInfos->setFont(designFont(-11, true));
    // The classic style draws the caption into the top edge of the frame.
    if (QStyle *classic = QStyleFactory::create(QStringLiteral("Windows"))) {
        classic->setParent(GrpBoxStatusInfos);
        GrpBoxStatusInfos->setStyle(classic);
    }
    for (QLabel *label : GrpBoxStatusInfos->findChildren<QLabel *>()) {
        const bool caption = !label->objectName().endsWith(u'2');
        label->setFont(designFont(-11, false, caption));
        showStatus(label, label->text());
    }
}

void TForm1::bindHandlers()
{
    using Handler = void (TForm1::*)(QObject *);
    struct ItemBinding {
        QAction *item;
        Handler handler;
    };
    const ItemBinding items[] = {
        {MMNeu, &TForm1::MMNeuClick},
        {MMOeffnen, &TForm1::MMOeffnenClick},
        {MMSpeichern, &TForm1::MMSpeichernClick},
        {MMSpeichernUnter, &TForm1::MMSpeichernUnterClick},
        {MMDruckeText, &TForm1::MMDruckeTextClick},
        {MMDruckeFenster, &TForm1::MMDruckeFensterClick},
        {MMDruckereinrichtung, &TForm1::MMDruckereinrichtungClick},
        {MMBeenden, &TForm1::BitBtnSchliessenClick},
        {MMSuchen1, &TForm1::MMSuchen1Click},
        {MMErsetzen, &TForm1::MMErsetzenClick},
        {MMAutomatischerZeilenumbruch, &TForm1::MMAutomatischerZeilenumbruchClick},
        {MMTextbearbeitungSperren, &TForm1::MMTextbearbeitungSperrenClick},
        {MMSchrift, &TForm1::MMSchriftClick},
        {MMInfo, &TForm1::BitBtnInfoClick},
    };
    for (const ItemBinding &binding : items) {
        connect(binding.item, &QAction::triggered, this, [this, binding] {
            // A disabled item runs nothing, however it was reached.
            if (binding.item->isEnabled())
                Application::dispatch([&] { (this->*binding.handler)(binding.item); });
        });
    }

    struct ButtonBinding {
        QAbstractButton *button;
        Handler handler;
    };
    const ButtonBinding buttons[] = {
        {BitBtnInfo, &TForm1::BitBtnInfoClick},
        {BitBtnSchliessen, &TForm1::BitBtnSchliessenClick},
    };
    for (const ButtonBinding &binding : buttons) {
        connect(binding.button, &QAbstractButton::clicked, this, [this, binding] {
            Application::dispatch([&] { (this->*binding.handler)(binding.button); });
        });
    }

    connect(RchEdtText, &RichEditControl::changed, this,
            [this] { Application::dispatch([this] { RchEdtTextChange(RchEdtText); }); });
    connect(RchEdtText, &RichEditControl::keyDown, this,
            [this](std::uint16_t key, Qt::KeyboardModifiers shift) {
                Application::dispatch([&] { RchEdtTextKeyDown(RchEdtText, key, shift); });
            });
    connect(RchEdtText, &RichEditControl::mouseDown, this,
            [this](Qt::MouseButton button, Qt::KeyboardModifiers shift, QPoint position) {
                Application::dispatch(
                    [&] { RchEdtTextMouseDown(RchEdtText, button, shift, position); });
            });
}

void TForm1::showStatus(QLabel *label, const QString &text)
{
    label->setText(text);
    label->resize(label->sizeHint().width(), label->height());
}

void TForm1::placeOnScreen()
{
    // The outer size includes the frame where the window manager draws one.
    const QSize frame = frameGeometry().size() - geometry().size();
    resize(kOuterSize - frame);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const int left = std::max(0, (screen.width() - kOuterSize.width()) / 2);
    const int top = std::max(0, (screen.height() - kOuterSize.height()) / 2);
    move(screen.left() + left, screen.top() + top);
}

void TForm1::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!placed_) {
        placed_ = true;
        placeOnScreen();
        // The keyboard focus goes to the editor once the window is active; ask for it also
        // where no window manager hands it out.
        activateWindow();
    }
}

void TForm1::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // A window manager has framed the window by the time it activates it: place the window
    // once more, by its outer size with that frame.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && placed_ && !framePlaced_) {
        framePlaced_ = true;
        if (frameGeometry().size() != geometry().size())
            placeOnScreen();
    }
}

QAbstractButton *TForm1::buttonForAccessKey(int key) const
{
    if (key == Qt::Key_I)
        return BitBtnInfo;
    if (key == Qt::Key_S)
        return BitBtnSchliessen;
    return nullptr;
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    // Alt with a button's letter is the button's, wherever the focus is in the window: keep
    // the menu bar's shortcut from taking it, so the key reaches keyPressEvent below.
    if (event->type() == QEvent::ShortcutOverride && !QApplication::activePopupWidget()) {
        auto *widget = qobject_cast<QWidget *>(watched);
        auto *key = static_cast<QKeyEvent *>(event);
        const auto mods = key->modifiers() & ~Qt::KeypadModifier;
        if (widget && widget->window() == this && mods == Qt::AltModifier &&
            buttonForAccessKey(key->key()) && !MainMenu->activeAction()) {
            event->accept();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TForm1::keyPressEvent(QKeyEvent *event)
{
    const auto mods = event->modifiers() & ~Qt::KeypadModifier;
    const bool onButton = qobject_cast<QAbstractButton *>(focusWidget()) != nullptr;
    if (mods == Qt::AltModifier || (mods == Qt::NoModifier && onButton)) {
        if (QAbstractButton *button = buttonForAccessKey(event->key())) {
            button->click();
            return;
        }
    }
    QMainWindow::keyPressEvent(event);
}

void TForm1::closeEvent(QCloseEvent *event)
{
    // Every way of closing asks about unsaved changes, as the exit command does.
    bool mayClose = promptAnswered_;
    if (!mayClose)
        Application::dispatch([&] { mayClose = SpeichernAbfrage(); });
    promptAnswered_ = false;
    if (!mayClose) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void TForm1::commitData(QSessionManager &manager)
{
    // At the end of the desktop session, ask only when the session lets the program ask.
    if (!manager.allowsInteraction())
        return;
    bool mayEnd = false;
    Application::dispatch([&] { mayEnd = SpeichernAbfrage(); });
    manager.release();
    if (mayEnd)
        promptAnswered_ = true;
    else
        manager.cancel();
}

void TForm1::showFileLabels()
{
    const std::string path = Dateipfad.toStdString();
    showStatus(LblDateipfad_K2, Dateipfad);
    showStatus(LblDateipfad_ODN2, fromUtf8(pathrules::directoryPart(path)));
    showStatus(LblDateiname_IDE2, fromUtf8(pathrules::namePart(path)));
    showStatus(LblDateiendung2, fromUtf8(pathrules::extensionPart(path)));
    showStatus(LblBisherGespeichert2, fromUtf8(status::kYes));
    showStatus(LblAenderungGespeichert2, fromUtf8(status::kYes));
}

// ---- Document state and status panel ----

void TForm1::FormCreate(QObject *)
{
    setWindowTitle(QStringLiteral("Quillora (V0.9)"));
    PnlUeberschrift->setText(QStringLiteral("Q u i l l o r a  (V 0.9)"));
    OpenDlgOeffnen->Filter = kFileFilter;
    SaveDlgSpeichern->Filter = kFileFilter;
    RchEdtText->setPlainTextMode(true);
    NeueDatei = true;
    Geaendert = false;
    SaveDlgSpeichern->DefaultExt = QStringLiteral("txt");
    SaveDlgSpeichern->FileName = QStringLiteral("neu");
    showStatus(LblDateipfad_K2, fromUtf8(status::kNotGiven));
    showStatus(LblDateipfad_ODN2, fromUtf8(status::kNotGiven));
    showStatus(LblDateiname_IDE2, fromUtf8(status::kNewFileName));
    showStatus(LblDateiendung2, fromUtf8(status::kNewFileExtension));
    showStatus(LblBisherGespeichert2, fromUtf8(status::kNo));
    showStatus(LblAenderungGespeichert2, fromUtf8(status::kNotYet));
}

void TForm1::RchEdtTextChange(QObject *)
{
    Geaendert = true;
    MMSpeichern->setEnabled(true);
    showStatus(LblAenderungGespeichert2, fromUtf8(status::kNo));
    const qint64 length = RchEdtText->textLength();
    const int lines = RchEdtText->lineCount();
    showStatus(LblZeichenanzahl2, QString::number(length));
    showStatus(LblZeilenanzahl2, QString::number(lines));
}

void TForm1::RchEdtTextKeyDown(QObject *, std::uint16_t &Key, Qt::KeyboardModifiers)
{
    constexpr std::uint16_t kCapsLock = 20;
    constexpr std::uint16_t kInsert = 45;
    QLabel *indicator = Key == kCapsLock ? LblFeststelltaste2
                        : Key == kInsert ? LblEinfuegen2
                                         : nullptr;
    if (indicator)
        showStatus(indicator, fromUtf8(status::toggled(indicator->text().toStdString())));
}

void TForm1::RchEdtTextMouseDown(QObject *, Qt::MouseButton, Qt::KeyboardModifiers, QPoint) {}

// ---- File commands ----

bool TForm1::SpeichernAbfrage()
{
    if (!Geaendert)
        return true;
    switch (showMessageDialog(QStringLiteral("Möchten Sie die Datei speichern?"),
                              {MessageButton::Yes, MessageButton::No, MessageButton::Cancel},
                              this)) {
    case MessageButton::No:
        return true;
    case MessageButton::Yes:
        if (!NeueDatei) {
            MMSpeichernClick(this);
            return true;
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
    FormCreate(this);
}

void TForm1::MMOeffnenClick(QObject *)
{
    // Opening replaces the text, so unsaved changes are asked about first, as for "Neu".
    if (!SpeichernAbfrage())
        return;
    if (!OpenDlgOeffnen->Execute(this))
        return;
    const QString chosen = OpenDlgOeffnen->FileName;
    RchEdtText->loadFromFile(chosen);
    RchEdtText->setTextLimit(RichEditControl::kMaximumTextLimit);
    Dateipfad = chosen;
    NeueDatei = false;
    Geaendert = false;
    MMSpeichern->setEnabled(false);
    const std::string path = Dateipfad.toStdString();
    SaveDlgSpeichern->DefaultExt = fromUtf8(pathrules::extensionPart(path));
    SaveDlgSpeichern->FileName = fromUtf8(pathrules::namePart(path));
    showFileLabels();
}

void TForm1::MMSpeichernClick(QObject *)
{
    if (NeueDatei) {
        saveAs();
        return;
    }
    RchEdtText->saveToFile(Dateipfad);
    Geaendert = false;
    MMSpeichern->setEnabled(false);
    showStatus(LblAenderungGespeichert2, fromUtf8(status::kYes));
}

void TForm1::MMSpeichernUnterClick(QObject *)
{
    saveAs();
}

bool TForm1::saveAs()
{
    if (!SaveDlgSpeichern->Execute(this))
        return false;
    const QString chosen = SaveDlgSpeichern->FileName;
    const std::string_view extension = SaveDlgSpeichern->FilterIndex == 2 ? ".html" : ".txt";
    const QString target = fromUtf8(pathrules::changeExtension(chosen.toStdString(), extension));
    // The dialog asked about the chosen name only; another existing target is asked about too.
    if (target != chosen && QFileInfo::exists(target) && !confirmOverwrite(this, target))
        return false;
    RchEdtText->saveToFile(target);
    Dateipfad = chosen;
    NeueDatei = false;
    Geaendert = false;
    MMSpeichern->setEnabled(false);
    showFileLabels();
    return true;
}

void TForm1::BitBtnSchliessenClick(QObject *)
{
    if (!SpeichernAbfrage())
        return;
    promptAnswered_ = true;
    if (!close())
        promptAnswered_ = false;
}

// ---- Editing options, font and information ----

void TForm1::MMAutomatischerZeilenumbruchClick(QObject *)
{
    // The menu item's mark has flipped already; the editor's own setting is what is toggled.
    RchEdtText->setWordWrap(!RchEdtText->wordWrap());
}

void TForm1::MMTextbearbeitungSperrenClick(QObject *)
{
    RchEdtText->setReadOnly(!RchEdtText->isReadOnly());
}

void TForm1::MMSchriftClick(QObject *)
{
    // The editor takes the dialog's font whatever the answer was.
    FontDlgSchrift->Execute(this);
    RchEdtText->setEditorFont(FontDlgSchrift->Font);
}

void TForm1::MMSuchen1Click(QObject *)
{
    FindDlgFinden->Execute(this);
}

void TForm1::MMErsetzenClick(QObject *)
{
    ReplaceDlg->Execute(this);
}

const QString TForm1::kInformationText =
    QStringLiteral("Quillora (V0.9)\r"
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
    if (!printer_)
        printer_ = std::make_unique<Printer>(std::make_unique<CupsPrintingSystem>());
    return *printer_;
}

void TForm1::MMDruckeTextClick(QObject *)
{
    if (!PrintDlgDrucken->Execute(this, printer()))
        return;
    Printer &druck = printer();
    druck.setTitle(windowTitle());
    druck.beginDocument();
    try {
        druck.setBrushClear(true);
        const auto printCaption = [&] {
            FontDescription &font = druck.font();
            font.charset = 0;
            font.name = "Arial";
            font.color = RgbColour{0, 0, 0};
            font.bold = true;
            font.italic = font.underline = font.strikeOut = false;
            druck.setFontSize(printing::kCaptionPoints);
            druck.drawText(int(printing::kCaptionPosition.x), int(printing::kCaptionPosition.y),
                           windowTitle());
            font.bold = false;
            druck.setFontSize(printing::kLinePoints);
        };
        printCaption();
        const int n = RchEdtText->lineCount();
        std::int64_t page = 0;
        for (int i = 0; i < n; ++i) {
            const std::u16string line = cp1252::decode(RchEdtText->line(i));
            const QString text = QString::fromUtf16(line.data(), qsizetype(line.size()));
            const int h = druck.textHeight(text);
            // Lines below the printable area continue on a further page laid out like the first.
            const printing::TextLinePlace place = printing::placeTextLine(i, h, druck.pageHeight());
            if (place.page != page) {
                druck.newPage();
                page = place.page;
                printCaption();
            }
            druck.drawText(int(place.topLeft.x), int(place.topLeft.y), text);
        }
    } catch (...) {
        // Nothing half drawn is printed, and later print commands find the printer idle.
        druck.abandonDocument();
        throw;
    }
    druck.endDocument();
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
        const QImage image = windowContentImage(*this);
        const printing::DeviceSize size = printing::fitToPage(
            {image.width(), image.height()}, {druck.pageWidth(), druck.pageHeight()});
        druck.drawImage(QRect(0, 0, int(size.width), int(size.height)), image);
    } catch (...) {
        druck.endDocument();
        throw;
    }
    druck.endDocument();
}

#pragma once
// The main window: its stored design, the document state and the handlers of every command.
#include "platform/files/FileIdentity.h"

#include "ui_rUziriruz.h"
#include <optional>

#include <QMainWindow>
#include <cstdint>
#include <memory>
#include <string_view>

class ClosePrompt;
class OpenFileDialog;
class SaveFileDialog;
class FontDialog;
class FindDialog;
class ReplaceDialog;
class PrintDialog;
class PrinterSetupDialog;
class Printer;

class TForm1 : public QMainWindow, public Ui::TForm1 {
    Q_OBJECT
public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    // Components without an appearance of their own.
    std::unique_ptr<OpenFileDialog> OpenDlgOeffnen;
    std::unique_ptr<SaveFileDialog> SaveDlgSpeichern;
    std::unique_ptr<FontDialog> FontDlgSchrift;
    std::unique_ptr<FindDialog> FindDlgFinden;
    std::unique_ptr<ReplaceDialog> ReplaceDlg;
    std::unique_ptr<PrintDialog> PrintDlgDrucken;
    std::unique_ptr<PrinterSetupDialog> PrinterSetupDlgDrucken;
    QAction *MMDLinie1 = nullptr;
    QAction *MMDLinie2 = nullptr;
    QAction *MMDLinie3 = nullptr;
    QAction *MMALinie1 = nullptr;

    void BitBtnInfoClick(QObject *Sender);
    void BitBtnSchliessenClick(QObject *Sender);
    void MMOeffnenClick(QObject *Sender);
    void MMSchriftClick(QObject *Sender);
    void MMNeuClick(QObject *Sender);
    void MMSpeichernUnterClick(QObject *Sender);
    void FormCreate(QObject *Sender);
    void MMSpeichernClick(QObject *Sender);
    void MMAutomatischerZeilenumbruchClick(QObject *Sender);
    void MMTextbearbeitungSperrenClick(QObject *Sender);
    void RchEdtTextChange(QObject *Sender);
    void MMSuchen1Click(QObject *Sender);
    void MMErsetzenClick(QObject *Sender);
    void RchEdtTextKeyDown(QObject *Sender, std::uint16_t &Key, Qt::KeyboardModifiers Shift);
    void MMDruckeTextClick(QObject *Sender);
    void MMDruckereinrichtungClick(QObject *Sender);
    void MMDruckeFensterClick(QObject *Sender);
    void RchEdtTextMouseDown(QObject *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift,
                             QPoint Position);

    // The document state, for reading.
    const QString &dateipfad() const { return Dateipfad; }
    bool neueDatei() const { return NeueDatei; }
    bool geaendert() const { return Geaendert; }

    // The printer object, from the first print command to the end of the run.
    Printer &printer();

    // How the window print scales the window's image. The window print sets it as the stored
    // design's property and always fits the image to the page; nothing else reads it.
    enum TPrintScale { poNone, poProportional, poPrintToFit };
    TPrintScale PrintScale = poProportional;

    // The ten lines of the information box, separated by CR.
    static const QString kInformationText;

private:
    bool SpeichernAbfrage();
    // Save As; false when the user cancelled.
    bool saveAs();
    // Writes the text to path; false when the user chose to keep a file that another program
    // changed since it was read or saved here.
    bool saveTo(const QString &path);
    // Whether the user wants to replace the file that another program changed.
    bool overwriteChangedFile(const QString &path);
    // Asks about a copy of the text that an interrupted save of path left: true to open the
    // copy, false for the file as it is, nothing for not opening at all.
    std::optional<bool> openLeftoverCopy(const QString &path, const QString &copy);

    void applyDesignFonts();
    void bindHandlers();
    // Sets a value label's text (UTF-8); the label's width follows its text.
    void showStatus(QLabel *label, std::string_view text);
    // The six labels about the document's file, for its path and whether it is new.
    void showFileStatus();

    std::unique_ptr<Printer> printer_;

    QString Dateipfad;
    bool NeueDatei = false;
    bool Geaendert = false;

    ClosePrompt *closePrompt_ = nullptr;
    // The file as it was last read or saved here, and its name.
    FileIdentity fileIdentity_;
    QString identityPath_;
    // The copy an interrupted save left that the text was opened from, and the file it belongs
    // to: a completed save of that file removes it.
    FileIdentity chosenLeftover_;
    QString leftoverPath_;
};

#include "platform/print/PrintDialog.h"

#include "platform/app/Failures.h"
#include "platform/dialogs/DialogAccessKeys.h"
#include "platform/dialogs/DialogPlacement.h"
#include "platform/print/Printer.h"
#include "platform/print/PrinterPropertiesWindow.h"
#include "platform/print/QtPrinterSettings.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QTabWidget>
#include <QWidget>

namespace {

// The driver's options as `before` holds them, the others as `options` does.
void keepDriverOptions(QStringList &options, const QStringList &before,
                       const QList<PrinterOption> &driver)
{
    QStringList keywords;
    for (const PrinterOption &option : driver)
        keywords << option.keyword;
    QStringList kept;
    for (qsizetype i = 0; i + 1 < options.size(); i += 2)
        if (!keywords.contains(options.at(i)))
            kept << options.at(i) << options.at(i + 1);
    for (qsizetype i = 0; i + 1 < before.size(); i += 2)
        if (keywords.contains(before.at(i)))
            kept << before.at(i) << before.at(i + 1);
    options = kept;
}

// Qt's dialog on CUPS shows its page range and page set choices whatever its options say;
// they are hidden each time it is shown, and what they hold is dropped on confirming.
class AllPagesPrintDialog : public QPrintDialog {
public:
    using QPrintDialog::QPrintDialog;

    void setVisible(bool visible) override
    {
        if (visible)
            giveAccessKeys();
        QPrintDialog::setVisible(visible);
        if (!visible)
            return;
        for (const char *name :
             {"printRange", "from", "to", "pagesRadioButton", "pagesLineEdit", "printCurrentPage",
              "printSelection", "pageSetCombo", "pageSetLabel"})
            if (QWidget *choice = findChild<QWidget *>(QString::fromLatin1(name)))
                choice->hide();
        // The "to" label between the two page numbers.
        if (QWidget *from = findChild<QWidget *>(QStringLiteral("from")))
            if (QWidget *range = from->parentWidget())
                for (QWidget *label : range->findChildren<QWidget *>(QStringLiteral("label_3")))
                    label->hide();
    }

    // The settings "Eigenschaften" opens on while the dialog shows their printer.
    void setCurrent(const DeviceSettings &current) { current_ = current; }

    // The printer's options as the properties window leaves them (name, value...), for the
    // printer shown when the window was made; false when it was not shown.
    bool propertiesShown() const { return properties_ != nullptr; }
    bool propertiesConfirmed() const { return properties_ && propertiesConfirmed_; }

    // The driver's choices the properties window holds, into `options`.
    void takeDriverOptions(QStringList &options) const
    {
        if (properties_)
            PrinterPropertiesWindow(properties_).takeDriverChoices(options);
    }

protected:
    // The margins of the printer's properties would not reach the page: the text stands at
    // fixed places from the printable area's corner. They are not shown.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->inherits("QPrintPropertiesDialog"))
            propertiesShowing(static_cast<QDialog *>(watched));
        if (event->type() == QEvent::Show && watched->isWidgetType())
            if (auto *margin = static_cast<QWidget *>(watched)->findChild<QWidget *>(
                    QStringLiteral("topMargin")))
                for (QWidget *box = margin->parentWidget(); box; box = box->parentWidget())
                    if (auto *group = qobject_cast<QGroupBox *>(box)) {
                        group->hide();
                        break;
                    }
        return QPrintDialog::eventFilter(watched, event);
    }

private:
    // Qt's German captions leave the number of copies, its options and the tabs without an
    // access key: each gets one, kept apart from the others when the dialog is shown.
    void giveAccessKeys()
    {
        const auto withKey = [](const QString &caption) {
            return caption.isEmpty() || caption.contains(u'&') ? caption : u'&' + caption;
        };
        for (const char *name :
             {"collate", "reverse", "color", "grayscale", "noDuplex", "duplexLong", "duplexShort"})
            if (auto *button = findChild<QAbstractButton *>(QString::fromLatin1(name)))
                button->setText(withKey(button->text()));
        for (QLabel *label : findChildren<QLabel *>())
            if (label->buddy() && label->buddy()->objectName() == u"copies")
                label->setText(withKey(label->text()));
        for (QTabWidget *tabs : findChildren<QTabWidget *>())
            for (int i = 0; i < tabs->count(); ++i)
                tabs->setTabText(i, withKey(tabs->tabText(i)));
        if (!filtering_) {
            qApp->installEventFilter(this);
            filtering_ = true;
        }
    }

    // Qt's properties window opens on the printer's own defaults, paper and driver options
    // alike, whatever the settings hold, and its OK hands all of it back: until it is
    // confirmed once, each showing puts the current settings into it, so that OK changes only
    // what the user changed there.
    void propertiesShowing(QDialog *properties)
    {
        if (properties != properties_) {
            properties_ = properties;
            propertiesConfirmed_ = false;
            connect(properties, &QDialog::accepted, this, [this] { propertiesConfirmed_ = true; });
            if (const auto *printers = findChild<QComboBox *>(QStringLiteral("printers")))
                PrinterPropertiesWindow(properties)
                    .speakGermanWithAccessKeys(printers->currentText());
        }
        const auto *printers = findChild<QComboBox *>(QStringLiteral("printers"));
        if (!propertiesConfirmed_ && printers && printers->currentText() == current_.printer)
            PrinterPropertiesWindow(properties).show(current_);
    }

    QPointer<QDialog> properties_;
    bool propertiesConfirmed_ = false;
    DeviceSettings current_;
    bool filtering_ = false;

public:
    ~AllPagesPrintDialog() override { qApp->removeEventFilter(this); }
};

} // namespace

bool PrintDialog::Execute(QWidget *parent, Printer &printer)
{
    DeviceSettings current = printer.deviceSettings();
    DeviceSettings shown = current;
    shown.collate = Collate;
    QPrinter settings(QPrinter::HighResolution);
    applySettings(shown, settings);
    // For a current printer that has gone since, Qt shows one that exists now, which the user
    // sees chosen in the dialog; it starts from that printer's own settings. A job begun on a
    // printer that is gone is refused.
    if (settings.printerName() != shown.printer) {
        DeviceSettings other;
        const QString name = settings.printerName();
        if (!printer.system().defaultSettings(name, other))
            other = DeviceSettings{};
        other.printer = name;
        other.copies = current.copies;
        current = other;
        shown = other;
        shown.collate = Collate;
        applySettings(shown, settings);
    }

    AllPagesPrintDialog dialog(&settings, parent);
    dialog.setCurrent(current);
    dialog.setOptions(QAbstractPrintDialog::PrintCollateCopies |
                      QAbstractPrintDialog::PrintShowPageSize);
    dialog.setPrintRange(QAbstractPrintDialog::AllPages);
    placeStandardDialog(&dialog);
    keepAccessKeysApart(&dialog);
    if (dialog.exec() != QDialog::Accepted)
        return false;

    // The settings the dialog hands back hold the copy count it shows, one included.
    DeviceSettings chosen = settingsOf(settings, current);
    // On confirming, Qt's dialog puts the paper of its properties window into the settings,
    // which is the printer's default paper unless that window was confirmed.
    if (chosen.printer == current.printer && !dialog.propertiesConfirmed()) {
        chosen.pageSize = current.pageSize;
        chosen.orientation = current.orientation;
    }
    // Qt hands back only the driver's choices that differ from its defaults: one put back to
    // the default there would leave the setup's choice in force.
    // A properties window never shown hands back the queue's own choices where the settings
    // hold others: they stay as they were.
    if (dialog.propertiesShown())
        dialog.takeDriverOptions(chosen.options);
    else if (chosen.printer == current.printer)
        keepDriverOptions(chosen.options, current.options,
                          printer.system().printerOptions(current.printer, {}));
    const int copies = chosen.copies;
    printer.takeSettings(chosen);
    Collate = settings.collateCopies();
    PrintToFile = false;
    if (copies != 1)
        printer.setCopies(copies);
    return true;
}

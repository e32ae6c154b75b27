#include "platform/print/PrintDialog.h"

#include "platform/app/Failures.h"
#include "platform/dialogs/DialogAccessKeys.h"
#include "platform/dialogs/DialogPlacement.h"
#include "platform/print/Printer.h"
#include "platform/print/QtPrinterSettings.h"

#include <QAbstractButton>
#include <QPrintDialog>
#include <QPrinter>
#include <QWidget>

namespace {

// Qt's dialog on CUPS shows its page range and page set choices whatever its options say;
// they are hidden each time it is shown, and what they hold is dropped on confirming.
class AllPagesPrintDialog : public QPrintDialog {
public:
    using QPrintDialog::QPrintDialog;

    void setVisible(bool visible) override
    {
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
    dialog.setOptions(QAbstractPrintDialog::PrintCollateCopies |
                      QAbstractPrintDialog::PrintShowPageSize);
    dialog.setPrintRange(QAbstractPrintDialog::AllPages);
    // On confirming, Qt's dialog puts the printer's default paper size back unless the user
    // went to the printer's properties, where the paper is chosen.
    bool propertiesShown = false;
    if (auto *properties = dialog.findChild<QAbstractButton *>(QStringLiteral("properties")))
        QObject::connect(properties, &QAbstractButton::clicked, &dialog,
                         [&] { propertiesShown = true; });
    placeStandardDialog(&dialog);
    keepAccessKeysApart(&dialog);
    if (dialog.exec() != QDialog::Accepted)
        return false;

    // The settings the dialog hands back hold the copy count it shows, one included.
    DeviceSettings chosen = settingsOf(settings, current);
    if (chosen.printer == current.printer && !propertiesShown) {
        chosen.pageSize = current.pageSize;
        chosen.orientation = current.orientation;
    }
    const int copies = chosen.copies;
    printer.takeSettings(chosen);
    Collate = settings.collateCopies();
    PrintToFile = false;
    if (copies != 1)
        printer.setCopies(copies);
    return true;
}

#include "platform/print/PrintDialog.h"

#include "platform/app/Failures.h"
#include "platform/dialogs/DialogAccessKeys.h"
#include "platform/dialogs/DialogPlacement.h"
#include "platform/print/Printer.h"
#include "platform/print/QtPrinterSettings.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QTabWidget>
#include <QWidget>

namespace {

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

protected:
    // The margins of the printer's properties would not reach the page: the text stands at
    // fixed places from the printable area's corner. They are not shown.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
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

#include "platform/print/PrintDialog.h"

#include "platform/app/Failures.h"
#include "platform/dialogs/DialogAccessKeys.h"
#include "platform/dialogs/DialogPlacement.h"
#include "platform/print/Printer.h"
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
#include <cups/ppd.h>

// The PPD interface of libcups is marked deprecated; Qt's properties window is built on it.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace {

// Qt's properties window names the driver's option of each of its choice boxes in a property
// holding the PPD's option, and keeps the choice it opened on in another, which it goes back
// to when cancelled.
constexpr const char *kPpdOptionProperty = "_q_ppd_option";
constexpr const char *kOpenedChoiceProperty = "_q_ppd_originally_selected_choice";

const ppd_option_t *ppdOptionOf(const QComboBox *choices)
{
    const QVariant option = choices->property(kPpdOptionProperty);
    // The type under its typedef's name or its own.
    const QByteArray type = option.isValid() ? QByteArray(option.metaType().name()) : QByteArray();
    if (type != "const ppd_option_t*" && type != "const ppd_option_s*")
        return nullptr;
    return *static_cast<const ppd_option_t *const *>(option.constData());
}

struct DriverChoice {
    QString keyword;
    QString choice;
    bool isDefault;
};

// What the choice boxes of the properties window hold; each item's data is the index of its
// choice in the PPD's option.
QList<DriverChoice> driverChoices(const QDialog *properties)
{
    QList<DriverChoice> choices;
    for (const QComboBox *box : properties->findChildren<QComboBox *>()) {
        const ppd_option_t *option = ppdOptionOf(box);
        const int index = box->currentData().toInt();
        if (!option || index < 0 || index >= option->num_choices)
            continue;
        const char *choice = option->choices[index].choice;
        choices.append({QString::fromLatin1(option->keyword), QString::fromLatin1(choice),
                        qstrcmp(choice, option->defchoice) == 0});
    }
    return choices;
}

// Puts the choices of `options` (name, value...) into the properties window's boxes, as the
// choices it opened on.
void showDriverChoices(QDialog *properties, const QStringList &options)
{
    for (QComboBox *box : properties->findChildren<QComboBox *>()) {
        const ppd_option_t *option = ppdOptionOf(box);
        if (!option)
            continue;
        const QString keyword = QString::fromLatin1(option->keyword);
        for (qsizetype i = 0; i + 1 < options.size(); i += 2) {
            if (options.at(i) != keyword)
                continue;
            for (int c = 0; c < option->num_choices; ++c)
                if (options.at(i + 1) == QLatin1String(option->choices[c].choice))
                    if (const int item = box->findData(c); item >= 0) {
                        box->setCurrentIndex(item);
                        box->setProperty(kOpenedChoiceProperty, QVariant(c));
                    }
        }
    }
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

    // The driver's options as the properties window holds them: those that differ from the
    // driver's default replace the settings' own, those at the default drop them.
    void takeDriverOptions(QStringList &options) const
    {
        if (!properties_)
            return;
        for (const auto &[keyword, choice, isDefault] : driverChoices(properties_)) {
            QStringList kept;
            for (qsizetype i = 0; i + 1 < options.size(); i += 2)
                if (options.at(i) != keyword)
                    kept << options.at(i) << options.at(i + 1);
            if (!isDefault)
                kept << keyword << choice;
            options = kept;
        }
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
        }
        const auto *printers = findChild<QComboBox *>(QStringLiteral("printers"));
        if (propertiesConfirmed_ || !printers || printers->currentText() != current_.printer)
            return;
        if (auto *sizes = properties->findChild<QComboBox *>(QStringLiteral("pageSizeCombo")))
            if (current_.pageSize.isValid())
                for (int i = 0; i < sizes->count(); ++i) {
                    const QVariant size = sizes->itemData(i);
                    if (size.canConvert<QPageSize>() &&
                        size.value<QPageSize>().isEquivalentTo(current_.pageSize)) {
                        sizes->setCurrentIndex(i);
                        break;
                    }
                }
        const bool landscape = current_.orientation == QPageLayout::Landscape;
        if (auto *button = properties->findChild<QAbstractButton *>(
                landscape ? QStringLiteral("landscape") : QStringLiteral("portrait")))
            if (!button->isChecked())
                button->click();
        showDriverChoices(properties, current_.options);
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
    if (dialog.propertiesShown())
        dialog.takeDriverOptions(chosen.options);
    const int copies = chosen.copies;
    printer.takeSettings(chosen);
    Collate = settings.collateCopies();
    PrintToFile = false;
    if (copies != 1)
        printer.setCopies(copies);
    return true;
}

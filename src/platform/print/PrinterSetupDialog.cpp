/*
 * Builds the printer setup dialog, fills it for one printer at a time and turns its controls into
 * device settings once the user presses OK. Choosing another printer replaces the starting
 * settings and refills options, paper sizes and sources from the printing system. The controls are
 * read back only at confirmation, when they are laid over those starting settings. The form never
 * changes the current settings itself; that happens after it has returned a result.
 */
#include "platform/print/PrinterSetupDialog.h"

#include "platform/dialogs/DialogAccessKeys.h"
#include "platform/dialogs/DialogPlacement.h"
#include "platform/print/Printer.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <optional>

namespace {

// Settings for a printer chosen in the dialog: the current ones for the current printer, the
// printer's defaults for another.
DeviceSettings startingSettings(Printer &printer, const DeviceSettings &current,
                                const QString &name)
{
    // Keeps what was set earlier for the current printer, where asking the system would bring back
    // its defaults.
    if (name == current.printer)
        return current;
    DeviceSettings settings;
    // A failed query may have filled in part of the settings, so they are reset to blank ones. The
    // name is set afterwards and is there in both cases.
    if (!printer.system().defaultSettings(name, settings))
        settings = DeviceSettings{};
    settings.printer = name;
    return settings;
}

// Room for long printer and paper names.
constexpr int kChoiceWidth = 260;

// The dialog's controls, and what the user has chosen in them so far.
class PrinterSetupForm {
public:
    PrinterSetupForm(QWidget *parent, Printer &printer);

    // Shows the dialog modally on the printer chosen at the start; the settings the user
    // confirmed.
    std::optional<DeviceSettings> run();

private:
    void addPrinterBox(QVBoxLayout *layout);
    void addPaperBox(QVBoxLayout *layout);
    void addOptionsBox(QVBoxLayout *layout);
    void addOrientationBox(QVBoxLayout *layout);
    void addButtons(QVBoxLayout *layout);

    // Everything the dialog shows of the printer chosen in the printer box.
    void showPrinter(const QString &name);
    void showOptions(const QString &name);
    void showPageSizes(const QString &name);
    void showPaperSources(const QString &name);

    // The settings as the controls have them.
    DeviceSettings confirmedSettings() const;
    // The printer options into settings: those the driver offers where they differ from its
    // defaults, the others as they were.
    void confirmOptions(DeviceSettings &settings) const;

    Printer &printer_;
    // A copy from the time the dialog is built. Switching to another printer and back starts from
    // it again, and changes made in the controls in between are dropped.
    const DeviceSettings current_;
    QDialog dialog_;
    QComboBox *printers_ = nullptr;
    // The printer to open on, settled by addPrinterBox and used by run(); it does not follow later
    // choices in the box.
    QString shownPrinter_;
    QComboBox *sizes_ = nullptr;
    QComboBox *sources_ = nullptr;
    QLabel *sourceLabel_ = nullptr;
    QGroupBox *optionsBox_ = nullptr;
    QFormLayout *optionsForm_ = nullptr;
    QRadioButton *portrait_ = nullptr;
    QRadioButton *landscape_ = nullptr;
    QDialogButtonBox *buttons_ = nullptr;
    // The settings the shown printer started from, not the live state of the controls;
    // confirmedSettings() joins the two.
    DeviceSettings chosen_;
    // Each option's choice as the driver has it when nothing is chosen.
    QHash<QString, QString> driverDefaults_;
};

// The current settings are fetched before dialog_ is constructed, as members are initialised in
// the order of their declaration. If that lookup throws, no dialog has been made.
PrinterSetupForm::PrinterSetupForm(QWidget *parent, Printer &printer)
    : printer_(printer), current_(printer.deviceSettings()), dialog_(parent)
{
    dialog_.setWindowTitle(QStringLiteral("Druckereinrichtung"));
    auto *layout = new QVBoxLayout(&dialog_);
    addPrinterBox(layout);
    addPaperBox(layout);
    addOptionsBox(layout);
    addOrientationBox(layout);
    addButtons(layout);
    for (QComboBox *choice : {printers_, sizes_, sources_})
        choice->setMinimumWidth(kChoiceWidth);
    chosen_ = current_;
    // Connected only after all the boxes exist, because showPrinter writes to every one of them.
    // Filling the printer box earlier therefore triggers nothing.
    QObject::connect(printers_, &QComboBox::currentTextChanged, &dialog_,
                     [this](const QString &name) { showPrinter(name); });
}

void PrinterSetupForm::addPrinterBox(QVBoxLayout *layout)
{
    auto *printerBox = new QGroupBox(QStringLiteral("Drucker"), &dialog_);
    auto *printerForm = new QFormLayout(printerBox);
    printers_ = new QComboBox(printerBox);
    printers_->setObjectName(QStringLiteral("printerCombo"));
    // The printers that exist now: a current printer removed since is not offered, and the
    // default printer, else the first, is shown chosen instead.
    const QStringList installed = printer_.printersNow();
    printers_->addItems(installed);
    shownPrinter_ = current_.printer;
    if (!installed.contains(shownPrinter_)) {
        const QString fallback = printer_.system().defaultPrinter().name;
        // value(0) gives an empty string for an empty list, where at(0) would be out of range.
        shownPrinter_ = installed.contains(fallback) ? fallback : installed.value(0);
    }
    printerForm->addRow(QStringLiteral("&Name:"), printers_);
    // An empty list says why.
    if (installed.isEmpty()) {
        const QString reason = printer_.system().unreachable();
        auto *notice = new QLabel(
            reason.isEmpty() ? QStringLiteral("Es ist kein Drucker eingerichtet.")
                             : QStringLiteral("Das Drucksystem antwortet nicht: %1").arg(reason),
            printerBox);
        notice->setObjectName(QStringLiteral("printersNotice"));
        notice->setWordWrap(true);
        printerForm->addRow(notice);
    }
    layout->addWidget(printerBox);
}

void PrinterSetupForm::addPaperBox(QVBoxLayout *layout)
{
    auto *paperBox = new QGroupBox(QStringLiteral("Papier"), &dialog_);
    auto *paperForm = new QFormLayout(paperBox);
    sizes_ = new QComboBox(paperBox);
    sizes_->setObjectName(QStringLiteral("pageSizeCombo"));
    paperForm->addRow(QStringLiteral("&Größe:"), sizes_);
    sources_ = new QComboBox(paperBox);
    sources_->setObjectName(QStringLiteral("paperSourceCombo"));
    // The label is made by hand and kept so that showPaperSources can hide it together with its
    // box. addRow sets a buddy only for a label passed as text, hence the explicit setBuddy.
    sourceLabel_ = new QLabel(QStringLiteral("&Quelle:"), paperBox);
    sourceLabel_->setBuddy(sources_);
    paperForm->addRow(sourceLabel_, sources_);
    layout->addWidget(paperBox);
}

void PrinterSetupForm::addOptionsBox(QVBoxLayout *layout)
{
    // The printer's own options, with the German names the driver or we have for them.
    optionsBox_ = new QGroupBox(QStringLiteral("Druckeroptionen"), &dialog_);
    optionsBox_->setObjectName(QStringLiteral("printerOptions"));
    optionsForm_ = new QFormLayout(optionsBox_);
    layout->addWidget(optionsBox_);
}

void PrinterSetupForm::addOrientationBox(QVBoxLayout *layout)
{
    auto *orientationBox = new QGroupBox(QStringLiteral("Orientierung"), &dialog_);
    auto *orientationLayout = new QVBoxLayout(orientationBox);
    // Radio buttons with the same parent exclude each other, so checking one clears the other and
    // confirmedSettings() need only ask landscape_.
    portrait_ = new QRadioButton(QStringLiteral("&Hochformat"), orientationBox);
    portrait_->setObjectName(QStringLiteral("portraitButton"));
    landscape_ = new QRadioButton(QStringLiteral("Q&uerformat"), orientationBox);
    landscape_->setObjectName(QStringLiteral("landscapeButton"));
    orientationLayout->addWidget(portrait_);
    orientationLayout->addWidget(landscape_);
    layout->addWidget(orientationBox);
}

void PrinterSetupForm::addButtons(QVBoxLayout *layout)
{
    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog_);
    QObject::connect(buttons_, &QDialogButtonBox::accepted, &dialog_, &QDialog::accept);
    QObject::connect(buttons_, &QDialogButtonBox::rejected, &dialog_, &QDialog::reject);
    layout->addWidget(buttons_);
}

void PrinterSetupForm::showPrinter(const QString &name)
{
    // Must come first: the three fills below and the orientation pick their selection from
    // chosen_.
    chosen_ = startingSettings(printer_, current_, name);
    showOptions(name);
    showPageSizes(name);
    showPaperSources(name);
    (chosen_.orientation == QPageLayout::Landscape ? landscape_ : portrait_)->setChecked(true);
}

void PrinterSetupForm::showOptions(const QString &name)
{
    // removeRow also deletes the row's widgets. confirmOptions collects every combo box under
    // optionsBox_, so boxes left from the previous printer would end up in this one's settings.
    while (optionsForm_->rowCount() > 0)
        optionsForm_->removeRow(0);
    driverDefaults_.clear();
    // Asked twice: with no options for the driver's own defaults, then with the chosen options for
    // what the boxes show. If the driver has Duplex at None and the settings hold another value,
    // None is remembered here while the box opens on that value.
    for (const PrinterOption &option : printer_.system().printerOptions(name, {}))
        driverDefaults_.insert(option.keyword, option.defaultChoice);
    for (const PrinterOption &option : printer_.system().printerOptions(name, chosen_.options)) {
        auto *choices = new QComboBox(optionsBox_);
        // The keyword travels in the object name, from which confirmOptions takes it back.
        choices->setObjectName(QStringLiteral("option:") + option.keyword);
        choices->setMinimumWidth(kChoiceWidth);
        for (const PrinterOptionChoice &choice : option.choices) {
            choices->addItem(choice.label, choice.keyword);
            if (choice.keyword == option.defaultChoice)
                choices->setCurrentIndex(choices->count() - 1);
        }
        // A copy, since replace() changes the string in place and the option is const. Ampersands
        // of the label itself are doubled to show as text: "A & B" becomes "&A && B:", with A as
        // its key.
        QString caption = option.label;
        optionsForm_->addRow(u'&' + caption.replace(u'&', QStringLiteral("&&")) + u':', choices);
    }
    optionsBox_->setVisible(optionsForm_->rowCount() > 0);
    // Repeated for each printer shown, as each brings new captions into the dialog.
    separateAccessKeys(&dialog_);
}

void PrinterSetupForm::showPageSizes(const QString &name)
{
    const QSignalBlocker blockSizes(sizes_);
    sizes_->clear();
    const QList<QPageSize> offered = printer_.system().pageSizes(name);
    for (const QPageSize &size : offered)
        sizes_->addItem(size.name(), QVariant::fromValue(size));
    // The first size is shown when the settings name none or none of those offered is equivalent.
    // The loop does not stop at a match, so the last of several equivalent sizes wins.
    int shownSize = 0;
    for (int i = 0; i < offered.size(); ++i)
        if (chosen_.pageSize.isValid() && offered.at(i).isEquivalentTo(chosen_.pageSize))
            shownSize = i;
    sizes_->setCurrentIndex(shownSize);
}

void PrinterSetupForm::showPaperSources(const QString &name)
{
    const QSignalBlocker blockSources(sources_);
    sources_->clear();
    const QList<PaperSource> paperSources = printer_.system().paperSources(name);
    for (const PaperSource &source : paperSources) {
        // The first item added to an empty box becomes current by itself, so an unknown source in
        // the settings leaves the first one selected.
        sources_->addItem(source.label, source.keyword);
        if (source.keyword == chosen_.paperSource)
            sources_->setCurrentIndex(sources_->count() - 1);
    }
    // Label and box go together; a printer without sources shows neither.
    sources_->setVisible(!paperSources.isEmpty());
    sourceLabel_->setVisible(!paperSources.isEmpty());
}

std::optional<DeviceSettings> PrinterSetupForm::run()
{
    // Selecting the opening printer would call showPrinter only if the index changed, and an
    // opening printer at index 0 is already selected. So the signal is held back and showPrinter
    // is called directly, exactly once.
    QSignalBlocker blockPrinters(printers_);
    printers_->setCurrentIndex(printers_->findText(shownPrinter_));
    showPrinter(printers_->currentText());
    // Nothing to confirm without a printer.
    buttons_->button(QDialogButtonBox::Ok)->setEnabled(printers_->count() > 0);
    keepAccessKeysApart(&dialog_);

    placeStandardDialog(&dialog_);
    // From here on a choice in the printer box reaches showPrinter through the connection.
    blockPrinters.unblock();
    if (dialog_.exec() != QDialog::Accepted)
        return std::nullopt;
    return confirmedSettings();
}

DeviceSettings PrinterSetupForm::confirmedSettings() const
{
    // Starts from the shown printer's settings, so whatever has no control in this dialog, such as
    // the printer's name, is carried along.
    DeviceSettings settings = chosen_;
    settings.pageSize = sizes_->currentData().value<QPageSize>();
    // A box without items has no current data, which gives an empty source here and an invalid
    // page size above.
    settings.paperSource = sources_->currentData().toString();
    settings.orientation = landscape_->isChecked() ? QPageLayout::Landscape : QPageLayout::Portrait;
    confirmOptions(settings);
    return settings;
}

// Builds the list anew: first the pairs the driver does not offer, then each box that differs from
// its default. The duplex flag is set from the Duplex box even at its default, false for None and
// true for any other value; without such a box it stays as it was.
void PrinterSetupForm::confirmOptions(DeviceSettings &settings) const
{
    QStringList options;
    for (qsizetype i = 0; i + 1 < chosen_.options.size(); i += 2)
        if (!driverDefaults_.contains(chosen_.options.at(i)))
            options << chosen_.options.at(i) << chosen_.options.at(i + 1);
    for (QComboBox *choices : optionsBox_->findChildren<QComboBox *>()) {
        // Everything after the first colon: "option:Duplex" gives "Duplex", and a keyword with a
        // colon of its own stays whole.
        const QString keyword = choices->objectName().section(u':', 1);
        const QString value = choices->currentData().toString();
        if (value != driverDefaults_.value(keyword))
            options << keyword << value;
        // The print dialog shows the driver's duplex as its own choice.
        if (keyword == u"Duplex")
            settings.duplex = value != u"None";
    }
    settings.options = options;
}

} // namespace

bool PrinterSetupDialog::Execute(QWidget *parent, Printer &printer)
{
    PrinterSetupForm form(parent, printer);
    const std::optional<DeviceSettings> chosen = form.run();
    if (!chosen)
        return false;
    // Reached only after OK, which is disabled while the printer box is empty.
    printer.takeSettings(*chosen);
    return true;
}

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

namespace {

// Settings for a printer chosen in the dialog: the current ones for the current printer, the
// printer's defaults for another.
DeviceSettings startingSettings(Printer &printer, const DeviceSettings &current,
                                const QString &name)
{
    if (name == current.printer)
        return current;
    DeviceSettings settings;
    if (!printer.system().defaultSettings(name, settings))
        settings = DeviceSettings{};
    settings.printer = name;
    return settings;
}

} // namespace

bool PrinterSetupDialog::Execute(QWidget *parent, Printer &printer)
{
    const DeviceSettings current = printer.deviceSettings();

    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Druckereinrichtung"));
    auto *layout = new QVBoxLayout(&dialog);

    auto *printerBox = new QGroupBox(QStringLiteral("Drucker"), &dialog);
    auto *printerForm = new QFormLayout(printerBox);
    auto *printers = new QComboBox(printerBox);
    printers->setObjectName(QStringLiteral("printerCombo"));
    // The printers that exist now: a current printer removed since is not offered, and the
    // default printer, else the first, is shown chosen instead.
    const QStringList installed = printer.printersNow();
    printers->addItems(installed);
    QString shownPrinter = current.printer;
    if (!installed.contains(shownPrinter)) {
        const QString fallback = printer.system().defaultPrinter().name;
        shownPrinter = installed.contains(fallback) ? fallback : installed.value(0);
    }
    printerForm->addRow(QStringLiteral("&Name:"), printers);
    // An empty list says why.
    if (installed.isEmpty()) {
        const QString reason = printer.system().unreachable();
        auto *notice = new QLabel(
            reason.isEmpty() ? QStringLiteral("Es ist kein Drucker eingerichtet.")
                             : QStringLiteral("Das Drucksystem antwortet nicht: %1").arg(reason),
            printerBox);
        notice->setObjectName(QStringLiteral("printersNotice"));
        notice->setWordWrap(true);
        printerForm->addRow(notice);
    }
    layout->addWidget(printerBox);

    auto *paperBox = new QGroupBox(QStringLiteral("Papier"), &dialog);
    auto *paperForm = new QFormLayout(paperBox);
    auto *sizes = new QComboBox(paperBox);
    sizes->setObjectName(QStringLiteral("pageSizeCombo"));
    paperForm->addRow(QStringLiteral("&Größe:"), sizes);
    auto *sources = new QComboBox(paperBox);
    sources->setObjectName(QStringLiteral("paperSourceCombo"));
    auto *sourceLabel = new QLabel(QStringLiteral("&Quelle:"), paperBox);
    sourceLabel->setBuddy(sources);
    paperForm->addRow(sourceLabel, sources);
    layout->addWidget(paperBox);

    // The printer's own options, with the German names the driver or we have for them.
    auto *optionsBox = new QGroupBox(QStringLiteral("Druckeroptionen"), &dialog);
    optionsBox->setObjectName(QStringLiteral("printerOptions"));
    auto *optionsForm = new QFormLayout(optionsBox);
    layout->addWidget(optionsBox);

    auto *orientationBox = new QGroupBox(QStringLiteral("Orientierung"), &dialog);
    auto *orientationLayout = new QVBoxLayout(orientationBox);
    auto *portrait = new QRadioButton(QStringLiteral("&Hochformat"), orientationBox);
    portrait->setObjectName(QStringLiteral("portraitButton"));
    auto *landscape = new QRadioButton(QStringLiteral("Q&uerformat"), orientationBox);
    landscape->setObjectName(QStringLiteral("landscapeButton"));
    orientationLayout->addWidget(portrait);
    orientationLayout->addWidget(landscape);
    layout->addWidget(orientationBox);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    // Room for long printer and paper names.
    constexpr int kChoiceWidth = 260;
    for (QComboBox *choice : {printers, sizes, sources})
        choice->setMinimumWidth(kChoiceWidth);

    DeviceSettings chosen = current;
    // Each option's choice as the driver has it when nothing is chosen.
    QHash<QString, QString> driverDefaults;
    const auto showOptions = [&](const QString &name) {
        while (optionsForm->rowCount() > 0)
            optionsForm->removeRow(0);
        driverDefaults.clear();
        for (const PrinterOption &option : printer.system().printerOptions(name, {}))
            driverDefaults.insert(option.keyword, option.defaultChoice);
        for (const PrinterOption &option : printer.system().printerOptions(name, chosen.options)) {
            auto *choices = new QComboBox(optionsBox);
            choices->setObjectName(QStringLiteral("option:") + option.keyword);
            choices->setMinimumWidth(kChoiceWidth);
            for (const PrinterOptionChoice &choice : option.choices) {
                choices->addItem(choice.label, choice.keyword);
                if (choice.keyword == option.defaultChoice)
                    choices->setCurrentIndex(choices->count() - 1);
            }
            QString caption = option.label;
            optionsForm->addRow(u'&' + caption.replace(u'&', QStringLiteral("&&")) + u':', choices);
        }
        optionsBox->setVisible(optionsForm->rowCount() > 0);
        separateAccessKeys(&dialog);
    };
    const auto showPrinter = [&](const QString &name) {
        chosen = startingSettings(printer, current, name);
        showOptions(name);
        const QSignalBlocker blockSizes(sizes);
        sizes->clear();
        const QList<QPageSize> offered = printer.system().pageSizes(name);
        for (const QPageSize &size : offered)
            sizes->addItem(size.name(), QVariant::fromValue(size));
        int shownSize = 0;
        for (int i = 0; i < offered.size(); ++i)
            if (chosen.pageSize.isValid() && offered.at(i).isEquivalentTo(chosen.pageSize))
                shownSize = i;
        sizes->setCurrentIndex(shownSize);
        const QSignalBlocker blockSources(sources);
        sources->clear();
        const QList<PaperSource> paperSources = printer.system().paperSources(name);
        for (const PaperSource &source : paperSources) {
            sources->addItem(source.label, source.keyword);
            if (source.keyword == chosen.paperSource)
                sources->setCurrentIndex(sources->count() - 1);
        }
        sources->setVisible(!paperSources.isEmpty());
        sourceLabel->setVisible(!paperSources.isEmpty());
        (chosen.orientation == QPageLayout::Landscape ? landscape : portrait)->setChecked(true);
    };
    QObject::connect(printers, &QComboBox::currentTextChanged, &dialog, showPrinter);
    QSignalBlocker blockPrinters(printers);
    printers->setCurrentIndex(printers->findText(shownPrinter));
    showPrinter(printers->currentText());
    // Nothing to confirm without a printer.
    buttons->button(QDialogButtonBox::Ok)->setEnabled(printers->count() > 0);
    keepAccessKeysApart(&dialog);

    placeStandardDialog(&dialog);
    blockPrinters.unblock();
    if (dialog.exec() != QDialog::Accepted)
        return false;

    chosen.pageSize = sizes->currentData().value<QPageSize>();
    chosen.paperSource = sources->currentData().toString();
    chosen.orientation = landscape->isChecked() ? QPageLayout::Landscape : QPageLayout::Portrait;
    // The options the driver offers are kept where they differ from its defaults.
    QStringList options;
    for (qsizetype i = 0; i + 1 < chosen.options.size(); i += 2)
        if (!driverDefaults.contains(chosen.options.at(i)))
            options << chosen.options.at(i) << chosen.options.at(i + 1);
    for (QComboBox *choices : optionsBox->findChildren<QComboBox *>()) {
        const QString keyword = choices->objectName().section(u':', 1);
        const QString value = choices->currentData().toString();
        if (value != driverDefaults.value(keyword))
            options << keyword << value;
        // The print dialog shows the driver's duplex as its own choice.
        if (keyword == u"Duplex")
            chosen.duplex = value != u"None";
    }
    chosen.options = options;
    printer.takeSettings(chosen);
    return true;
}

/*
 * Works on a window that Qt has already built, finding its controls by class, object name and
 * dynamic property, because no pointers to them are at hand. A choice box is tied to the driver
 * through ppdOptionOf, which both the relabelling and the moving of choices in and out depend on.
 * Choices travel as indices into the PPD option's choice array inside the window, and as keyword
 * and value pairs in the settings. Controls that cannot be found are passed over, so the window
 * then keeps what Qt put there.
 */
#include "platform/print/PrinterPropertiesWindow.h"

#include "platform/dialogs/DialogAccessKeys.h"
#include "platform/print/CupsPpd.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QRadioButton>
#include <QTabWidget>
#include <cups/ppd.h>

// The PPD interface of libcups is marked deprecated; Qt's properties window is built on it.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace {

// Qt's properties window names the driver's option of each of its choice boxes in a property
// holding the PPD's option, and keeps the choice it opened on in another, which it goes back
// to when cancelled.
constexpr const char *kPpdOptionProperty = "_q_ppd_option";
constexpr const char *kOpenedChoiceProperty = "_q_ppd_originally_selected_choice";

// Null for a box without the property, which is how callers tell the driver's option boxes from
// the window's other combo boxes. The option is only borrowed.
const ppd_option_t *ppdOptionOf(const QComboBox *choices)
{
    const QVariant option = choices->property(kPpdOptionProperty);
    // The type under its typedef's name or its own.
    const QByteArray type = option.isValid() ? QByteArray(option.metaType().name()) : QByteArray();
    // constData() is an untyped pointer, so the cast below is sound only once the stored type's
    // name has been matched.
    if (type != "const ppd_option_t*" && type != "const ppd_option_s*")
        return nullptr;
    return *static_cast<const ppd_option_t *const *>(option.constData());
}

// The control a label without a buddy stands for: the one beside it in its form or grid.
QWidget *fieldBeside(QLabel *label)
{
    // A label without a parent or without a layout around it ends with a null field, which the
    // caller checks for.
    QWidget *parent = label->parentWidget();
    QLayout *layout = parent ? parent->layout() : nullptr;
    QWidget *field = nullptr;
    if (auto *form = qobject_cast<QFormLayout *>(layout)) {
        int row = -1;
        QFormLayout::ItemRole role = QFormLayout::LabelRole;
        form->getWidgetPosition(label, &row, &role);
        if (row >= 0 && role == QFormLayout::LabelRole)
            if (QLayoutItem *item = form->itemAt(row, QFormLayout::FieldRole))
                field = item->widget();
    } else if (auto *grid = qobject_cast<QGridLayout *>(layout)) {
        // indexOf gives -1 for a label that the grid does not hold directly; getItemPosition must
        // not be asked then.
        const int index = grid->indexOf(label);
        int row = 0, column = 0, rows = 0, columns = 0;
        if (index >= 0) {
            grid->getItemPosition(index, &row, &column, &rows, &columns);
            // The label's column span is added to find its neighbour: a label at column 0 spanning
            // 2 columns has its field at column 2.
            if (QLayoutItem *item = grid->itemAtPosition(row, column + columns))
                field = item->widget();
        }
    }
    // A choice box with a warning sign beside it comes in a holder of its own.
    if (field && field->focusPolicy() == Qt::NoFocus)
        for (QWidget *inner : field->findChildren<QWidget *>())
            if (inner->focusPolicy() != Qt::NoFocus)
                return inner;
    // May still be a widget that takes no focus, or null, so the caller tests the focus policy
    // again before making it a buddy.
    return field;
}

} // namespace

void PrinterPropertiesWindow::speakGermanWithAccessKeys(const QString &printer)
{
    QDialog *properties = window_;
    QHash<QString, QString> labels;
    for (const PrinterOption &option : ppdOptions(printer))
        labels.insert(option.keyword, option.label);
    // The box sits in a holder widget and the holder is the form's field, so the form is two
    // parents up and labelForField is asked for the holder, not the box.
    for (QComboBox *box : properties->findChildren<QComboBox *>())
        if (const ppd_option_t *option = ppdOptionOf(box))
            if (QWidget *holder = box->parentWidget())
                if (auto *form = qobject_cast<QFormLayout *>(
                        holder->parentWidget() ? holder->parentWidget()->layout() : nullptr))
                    if (auto *label = qobject_cast<QLabel *>(form->labelForField(holder))) {
                        // An option missing from the table gives an empty string, and its label
                        // keeps the text it has.
                        const QString german = labels.value(QString::fromLatin1(option->keyword));
                        if (!german.isEmpty())
                            label->setText(QString(german).replace(u'&', QStringLiteral("&&")) +
                                           u':');
                        // Set even where no German label was found, since the label loop below
                        // gives a key only to labels with a buddy.
                        label->setBuddy(box);
                    }
    for (QGroupBox *group : properties->findChildren<QGroupBox *>())
        if (group->title() == u"General")
            group->setTitle(QStringLiteral("Allgemein"));
    // Marks the first letter: "Farbe:" becomes "&Farbe:". A caption that already contains an
    // ampersand, or is empty, is returned unchanged.
    const auto withKey = [](const QString &caption) {
        return caption.isEmpty() || caption.contains(u'&') ? caption : u'&' + caption;
    };
    for (QLabel *label : properties->findChildren<QLabel *>()) {
        if (!label->buddy())
            if (QWidget *field = fieldBeside(label); field && field->focusPolicy() != Qt::NoFocus)
                label->setBuddy(field);
        // Without a buddy a QLabel would draw the ampersand as a plain character.
        if (label->buddy())
            label->setText(withKey(label->text()));
    }
    for (QAbstractButton *button : properties->findChildren<QAbstractButton *>())
        if (qobject_cast<QRadioButton *>(button) || qobject_cast<QCheckBox *>(button))
            button->setText(withKey(button->text()));
    for (QTabWidget *tabs : properties->findChildren<QTabWidget *>())
        for (int i = 0; i < tabs->count(); ++i)
            tabs->setTabText(i, withKey(tabs->tabText(i)));
    // Comes last because it needs the final captions; the marking above may have given several of
    // them the same letter.
    separateAccessKeys(properties);
    keepAccessKeysApart(properties);
}

void PrinterPropertiesWindow::show(const DeviceSettings &settings)
{
    if (auto *sizes = window_->findChild<QComboBox *>(QStringLiteral("pageSizeCombo")))
        if (settings.pageSize.isValid())
            for (int i = 0; i < sizes->count(); ++i) {
                // Items whose data is no page size are skipped. If none is equivalent to the
                // settings' paper, the window's own selection stays.
                const QVariant size = sizes->itemData(i);
                if (size.canConvert<QPageSize>() &&
                    size.value<QPageSize>().isEquivalentTo(settings.pageSize)) {
                    sizes->setCurrentIndex(i);
                    break;
                }
            }
    const bool landscape = settings.orientation == QPageLayout::Landscape;
    // click() also emits clicked, which setChecked() would not, so the window reacts as it does to
    // the user.
    if (auto *button = window_->findChild<QAbstractButton *>(
            landscape ? QStringLiteral("landscape") : QStringLiteral("portrait")))
        if (!button->isChecked())
            button->click();
    // Each item's data is the index of its choice in the PPD's option; the choice is also made
    // the one the window opened on.
    for (QComboBox *box : window_->findChildren<QComboBox *>()) {
        const ppd_option_t *option = ppdOptionOf(box);
        if (!option)
            continue;
        const QString keyword = QString::fromLatin1(option->keyword);
        // The options are a flat list, keyword then value. The bound i + 1 drops a last keyword
        // without a value: a list of 3 entries is read as one pair.
        for (qsizetype i = 0; i + 1 < settings.options.size(); i += 2) {
            if (settings.options.at(i) != keyword)
                continue;
            // The value's text is turned into its index in the PPD, then into the item carrying
            // that index. The two can differ, so findData is used. A value the option does not
            // list changes nothing.
            for (int c = 0; c < option->num_choices; ++c)
                if (settings.options.at(i + 1) == QLatin1String(option->choices[c].choice))
                    if (const int item = box->findData(c); item >= 0) {
                        box->setCurrentIndex(item);
                        box->setProperty(kOpenedChoiceProperty, QVariant(c));
                    }
        }
    }
}

void PrinterPropertiesWindow::takeDriverChoices(QStringList &options) const
{
    for (const QComboBox *box : window_->findChildren<QComboBox *>()) {
        const ppd_option_t *option = ppdOptionOf(box);
        const int index = box->currentData().toInt();
        // Guards the array access below; the option is tested first, as index is compared with its
        // count.
        if (!option || index < 0 || index >= option->num_choices)
            continue;
        const QString keyword = QString::fromLatin1(option->keyword);
        const char *choice = option->choices[index].choice;
        // Rebuilt without this keyword, so the new value goes to the end and duplicates vanish.
        // With Duplex at a choice A that is not its default, (Duplex, B, X, Y) becomes (X, Y,
        // Duplex, A); at the default it becomes (X, Y). Options without a box here pass through.
        QStringList kept;
        for (qsizetype i = 0; i + 1 < options.size(); i += 2)
            if (options.at(i) != keyword)
                kept << options.at(i) << options.at(i + 1);
        if (qstrcmp(choice, option->defchoice) != 0)
            kept << keyword << QString::fromLatin1(choice);
        options = kept;
    }
}

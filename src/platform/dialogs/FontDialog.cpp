#include "platform/dialogs/FontDialog.h"

#include "platform/dialogs/DialogAccessKeys.h"
#include "platform/dialogs/DialogPlacement.h"
#include "platform/qtinternals/QtInternals.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontDialog>
#include <QFontInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPixmap>
#include <climits>
#include <cmath>
#include <functional>

namespace {

// A face the font database knows, under its own spelling; otherwise the face the system puts in
// its place, as the editor would show it.
QString installedFace(const QString &name)
{
    for (const QString &family : QFontDatabase::families())
        if (family.compare(name, Qt::CaseInsensitive) == 0)
            return family;
    return QFontInfo(QFont(name)).family();
}

// Qt's dialog matches styles by name, and "Normal" is not every face's name for the regular one.
// Among the styles of the wanted slant, the nearest weight wins, then the plainest name (so
// "Book" before "Condensed").
QString styleOf(const QString &family, bool bold, bool italic)
{
    const int wanted = bold ? QFont::Bold : QFont::Normal;
    QString best;
    int bestDistance = INT_MAX;
    for (const QString &style : QFontDatabase::styles(family)) {
        // Oblique counts as italic here, unlike QFontDatabase::italic().
        const QFont face = QFontDatabase::font(family, style, 12);
        if ((face.style() != QFont::StyleNormal) != italic)
            continue;
        const int distance = std::abs(face.weight() - wanted);
        if (distance < bestDistance || (distance == bestDistance && style.size() < best.size())) {
            best = style;
            bestDistance = distance;
        }
    }
    return best;
}

// The script a face is shown in when the script box says "any".
QFontDatabase::WritingSystem mainWritingSystem(const QString &family)
{
    const QList<QFontDatabase::WritingSystem> systems = QFontDatabase::writingSystems(family);
    if (systems.isEmpty() || systems.contains(QFontDatabase::Latin))
        return QFontDatabase::Latin;
    return systems.first();
}

QIcon swatch(const QColor &colour)
{
    QPixmap pixmap(24, 12);
    pixmap.fill(colour);
    return QIcon(pixmap);
}

// A name field of Qt's dialog over its list (face or style). Qt shows the list's entry there
// read-only; here the user may type a name, as in the desktop's font dialogs: letters typed in
// the list go to the field, a typed name selects the first entry it begins, and the arrow keys
// in the field move through the list.
class TypedName : public QObject {
public:
    TypedName(QLineEdit *field, QListView *list) : QObject(field), field_(field), list_(list)
    {
        field->setReadOnly(false);
        field->setFocusProxy(nullptr);
        field->setFocusPolicy(Qt::StrongFocus);
        field->installEventFilter(this);
        list->installEventFilter(this);
        connect(field, &QLineEdit::textEdited, this, &TypedName::selectEntryBegun);
    }

    QLineEdit *field() const { return field_; }
    QListView *list() const { return list_; }

    // The list's entry of the typed name, ignoring case; none when the list has no such entry.
    QModelIndex entryNamed() const
    {
        const QString typed = field_->text().trimmed();
        QAbstractItemModel *model = list_->model();
        if (!model || typed.isEmpty())
            return {};
        const QModelIndexList found =
            model->match(model->index(0, 0), Qt::DisplayRole, typed, 1, Qt::MatchFixedString);
        return found.isEmpty() ? QModelIndex() : found.first();
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        if (watched == list_ && isTyping(key)) {
            // A new name: what the field showed goes.
            field_->setFocus(Qt::OtherFocusReason);
            field_->selectAll();
            QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text());
            QCoreApplication::sendEvent(field_, &copy);
            return true;
        }
        if (watched == field_) {
            switch (key->key()) {
            case Qt::Key_Up:
            case Qt::Key_Down:
            case Qt::Key_PageUp:
            case Qt::Key_PageDown: {
                QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text());
                QCoreApplication::sendEvent(list_, &copy);
                return true;
            }
            default:
                break;
            }
        }
        return false;
    }

private:
    static bool isTyping(const QKeyEvent *key)
    {
        const Qt::KeyboardModifiers modifiers =
            key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
        return modifiers == Qt::NoModifier && !key->text().isEmpty() && key->text().at(0).isPrint();
    }

    void selectEntryBegun(const QString &typed)
    {
        QAbstractItemModel *model = list_->model();
        if (!model || typed.isEmpty())
            return;
        const QModelIndexList found =
            model->match(model->index(0, 0), Qt::DisplayRole, typed, 1, Qt::MatchStartsWith);
        if (found.isEmpty())
            return;
        // Qt writes the entry into the field: what was typed stays.
        const int cursor = field_->cursorPosition();
        list_->setCurrentIndex(found.first());
        list_->scrollTo(found.first());
        field_->setText(typed);
        field_->setCursorPosition(cursor);
    }

    QLineEdit *field_;
    QListView *list_;
};

// The list whose label has Qt's caption, and the name field over it (the field hands its focus
// to the list).
TypedName *typedNameOf(QFontDialog &dialog, const QString &caption)
{
    QListView *list = nullptr;
    for (QLabel *label : dialog.findChildren<QLabel *>())
        if (label->text() == caption)
            list = qobject_cast<QListView *>(label->buddy());
    if (!list)
        return nullptr;
    for (QLineEdit *field : dialog.findChildren<QLineEdit *>())
        if (field->focusProxy() == list) {
            // Qt's caption labels the list only; a screen reader reads the field by it too.
            const QString name = QString(caption).remove(u'&');
            field->setAccessibleName(name);
            list->setAccessibleName(name);
            return new TypedName(field, list);
        }
    return nullptr;
}

// Qt's font dialog, which confirms only a face and a style from its lists: a typed name that is
// not there is reported, and the dialog stays open.
class ExistingFontDialog : public QFontDialog {
public:
    explicit ExistingFontDialog(QWidget *parent) : QFontDialog(parent)
    {
        setOption(QFontDialog::DontUseNativeDialog);
        face_ = typedNameOf(*this, QFontDialog::tr("&Font"));
        style_ = typedNameOf(*this, QFontDialog::tr("Font st&yle"));
    }

    void accept() override
    {
        if (!takeTypedName(face_, [](const QString &name) {
                return QStringLiteral("Die Schriftart \"%1\" gibt es nicht.\nWählen Sie eine "
                                      "Schriftart aus der Liste.")
                    .arg(name);
            }))
            return;
        // The face's styles are listed now.
        if (!takeTypedName(style_, [this](const QString &name) {
                return QStringLiteral("Den Schriftstil \"%1\" gibt es für die Schriftart \"%2\" "
                                      "nicht.\nWählen Sie einen Schriftstil aus der Liste.")
                    .arg(name, face_ ? face_->field()->text() : QString());
            }))
            return;
        QFontDialog::accept();
    }

private:
    // Selects the list's entry of the typed name; false, after saying so, when there is none.
    bool takeTypedName(TypedName *name, const std::function<QString(const QString &)> &missing)
    {
        if (!name || !name->list()->model() || name->list()->model()->rowCount() == 0)
            return true;
        const QModelIndex entry = name->entryNamed();
        if (!entry.isValid()) {
            QMessageBox box(QMessageBox::Warning, windowTitle(),
                            missing(name->field()->text().trimmed()), QMessageBox::Ok, this);
            box.setTextFormat(Qt::PlainText); // a typed name is no markup
            box.exec();
            name->field()->setFocus(Qt::OtherFocusReason);
            name->field()->selectAll();
            return false;
        }
        if (name->list()->currentIndex() != entry)
            name->list()->setCurrentIndex(entry);
        return true;
    }

    TypedName *face_ = nullptr;
    TypedName *style_ = nullptr;
};

// Qt's group of effect check boxes, where the colour box goes.
QGroupBox *effectsGroup(QFontDialog &dialog)
{
    QGroupBox *effects = nullptr;
    for (QGroupBox *group : dialog.findChildren<QGroupBox *>())
        if (group->findChild<QCheckBox *>())
            effects = group;
    return effects;
}

// Chooses the script of the character set in Qt's script box.
void presetScript(QComboBox &scriptBox, int charset)
{
    const int index = int(writingSystemOfCharset(charset));
    if (index < scriptBox.count()) {
        // The dialog filters its face list only on the user's activation of the box.
        scriptBox.setCurrentIndex(index);
        emit scriptBox.activated(index);
    }
}

// The font the dialog opens with: the face as installed, the font's size and style.
QFont presetFont(const QString &face, const FontDescription &font)
{
    QFont preset(face);
    preset.setPointSize(std::max(1, screenPointSize(font)));
    preset.setBold(font.bold);
    preset.setItalic(font.italic);
    preset.setStyleName(styleOf(face, font.bold, font.italic));
    preset.setUnderline(font.underline);
    preset.setStrikeOut(font.strikeOut);
    return preset;
}

// The sample of Qt's dialog, where there is one, in the colour.
void showColour(QLineEdit *sample, const QColor &colour)
{
    if (!sample)
        return;
    QPalette palette = sample->palette();
    palette.setColor(QPalette::Text, colour);
    sample->setPalette(palette);
}

// Our colour box, with the sixteen colours, after Qt's effects; it and the sample show the
// colour.
QComboBox *addColourBox(QFontDialog &dialog, QLineEdit *sample, const RgbColour &colour)
{
    auto *colourBox = new QComboBox(&dialog);
    colourBox->setObjectName(QStringLiteral("colourBox"));
    for (const NamedColour &entry : fontDialogColours())
        colourBox->addItem(swatch(entry.colour), entry.name, entry.colour);
    // A colour outside the sixteen leaves the box empty until the user picks one.
    colourBox->setCurrentIndex(colourBox->findData(toQColor(colour)));
    showColour(sample, toQColor(colour));
    QGroupBox *effects = effectsGroup(dialog);
    if (effects && effects->layout()) {
        auto *label = new QLabel(QStringLiteral("&Farbe:"), effects);
        label->setBuddy(colourBox);
        colourBox->setParent(effects);
        effects->layout()->addWidget(label);
        effects->layout()->addWidget(colourBox);
    }
    return colourBox;
}

// The font the dialog's choice describes: the character set of the script chosen (for "any",
// the face's main one), and the colour box's colour where it shows one.
FontDescription chosenFont(const QFont &selected, const QComboBox *scriptBox,
                           const QComboBox &colourBox)
{
    FontDescription chosen;
    chosen.name = selected.family().toStdString();
    chosen.height = -static_cast<int>(std::lround(selected.pointSizeF() * 96.0 / 72.0));
    chosen.bold = selected.weight() > QFont::Normal;
    chosen.italic = selected.italic();
    chosen.underline = selected.underline();
    chosen.strikeOut = selected.strikeOut();
    QFontDatabase::WritingSystem script =
        scriptBox ? QFontDatabase::WritingSystem(scriptBox->currentIndex()) : QFontDatabase::Any;
    if (script == QFontDatabase::Any)
        script = mainWritingSystem(QString::fromStdString(chosen.name));
    chosen.charset = charsetOfWritingSystem(script);
    if (colourBox.currentIndex() >= 0)
        chosen.color = toRgbColour(colourBox.currentData().value<QColor>());
    return chosen;
}

} // namespace

FontDialog::FontDialog()
{
    Font.name = "Arial";
    Font.height = -16;
    Font.bold = Font.italic = Font.underline = Font.strikeOut = false;
    Font.color = RgbColour{};
    Font.charset = 1; // DEFAULT_CHARSET
}

bool FontDialog::Execute(QWidget *parent)
{
    ExistingFontDialog dialog(parent);

    // Qt's dialog has a combo box for the script only; our colour box is added after it.
    QComboBox *scriptBox = dialog.findChild<QComboBox *>();
    QLineEdit *sample = qtinternals::fontDialogSample(dialog);
    if (scriptBox)
        presetScript(*scriptBox, Font.charset);
    const QString openedFace = installedFace(QString::fromStdString(Font.name));
    dialog.setCurrentFont(presetFont(openedFace, Font));
    QComboBox *colourBox = addColourBox(dialog, sample, Font.color);

    bool scriptPicked = false;
    bool colourPicked = false;
    if (scriptBox)
        QObject::connect(scriptBox, &QComboBox::activated, &dialog, [&] { scriptPicked = true; });
    QObject::connect(colourBox, &QComboBox::activated, &dialog, [&](int index) {
        colourPicked = true;
        showColour(sample, colourBox->itemData(index).value<QColor>());
    });

    placeStandardDialog(&dialog);
    keepAccessKeysApart(&dialog);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const FontDescription chosen = chosenFont(dialog.selectedFont(), scriptBox, *colourBox);
    Font = takeConfirmedFont(Font, openedFace, chosen, scriptPicked, colourPicked);
    return true;
}

FontDescription takeConfirmedFont(const FontDescription &before, const QString &openedFace,
                                  const FontDescription &chosen, bool scriptPicked,
                                  bool colourPicked)
{
    FontDescription result = chosen;
    const bool otherFace =
        QString::fromStdString(chosen.name).compare(openedFace, Qt::CaseInsensitive) != 0;
    if (!scriptPicked && !otherFace)
        result.charset = before.charset;
    if (!colourPicked)
        result.color = before.color;
    result.pitch = before.pitch;
    return result;
}

int charsetOfWritingSystem(QFontDatabase::WritingSystem system)
{
    switch (system) {
    case QFontDatabase::Any:
    case QFontDatabase::Latin:
        return 0; // ANSI_CHARSET
    case QFontDatabase::Symbol:
        return 2;
    case QFontDatabase::Japanese:
        return 128;
    case QFontDatabase::Korean:
        return 129;
    case QFontDatabase::SimplifiedChinese:
        return 134;
    case QFontDatabase::TraditionalChinese:
        return 136;
    case QFontDatabase::Greek:
        return 161;
    case QFontDatabase::Vietnamese:
        return 163;
    case QFontDatabase::Hebrew:
        return 177;
    case QFontDatabase::Arabic:
        return 178;
    case QFontDatabase::Cyrillic:
        return 204;
    case QFontDatabase::Thai:
        return 222;
    default:
        return 1; // DEFAULT_CHARSET: no classic set of its own
    }
}

QFontDatabase::WritingSystem writingSystemOfCharset(int charset)
{
    switch (charset) {
    case 0:   // ANSI
    case 162: // Turkish
    case 186: // Baltic
    case 238: // Central European
        return QFontDatabase::Latin;
    case 2:
        return QFontDatabase::Symbol;
    case 128:
        return QFontDatabase::Japanese;
    case 129:
        return QFontDatabase::Korean;
    case 134:
        return QFontDatabase::SimplifiedChinese;
    case 136:
        return QFontDatabase::TraditionalChinese;
    case 161:
        return QFontDatabase::Greek;
    case 163:
        return QFontDatabase::Vietnamese;
    case 177:
        return QFontDatabase::Hebrew;
    case 178:
        return QFontDatabase::Arabic;
    case 204:
        return QFontDatabase::Cyrillic;
    case 222:
        return QFontDatabase::Thai;
    default:
        return QFontDatabase::Any;
    }
}

const QList<NamedColour> &fontDialogColours()
{
    static const QList<NamedColour> colours = {
        {QColor(0x00, 0x00, 0x00), QStringLiteral("Schwarz")},
        {QColor(0x80, 0x00, 0x00), QStringLiteral("Kastanienbraun")},
        {QColor(0x00, 0x80, 0x00), QStringLiteral("Grün")},
        {QColor(0x80, 0x80, 0x00), QStringLiteral("Oliv")},
        {QColor(0x00, 0x00, 0x80), QStringLiteral("Marineblau")},
        {QColor(0x80, 0x00, 0x80), QStringLiteral("Violett")},
        {QColor(0x00, 0x80, 0x80), QStringLiteral("Blaugrün")},
        {QColor(0x80, 0x80, 0x80), QStringLiteral("Grau")},
        {QColor(0xC0, 0xC0, 0xC0), QStringLiteral("Silber")},
        {QColor(0xFF, 0x00, 0x00), QStringLiteral("Rot")},
        {QColor(0x00, 0xFF, 0x00), QStringLiteral("Hellgrün")},
        {QColor(0xFF, 0xFF, 0x00), QStringLiteral("Gelb")},
        {QColor(0x00, 0x00, 0xFF), QStringLiteral("Blau")},
        {QColor(0xFF, 0x00, 0xFF), QStringLiteral("Fuchsie")},
        {QColor(0x00, 0xFF, 0xFF), QStringLiteral("Aqua")},
        {QColor(0xFF, 0xFF, 0xFF), QStringLiteral("Weiß")},
    };
    return colours;
}

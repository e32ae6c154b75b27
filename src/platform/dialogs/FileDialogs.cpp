#include "platform/dialogs/FileDialogs.h"

#include "platform/dialogs/DialogPlacement.h"
#include "platform/dialogs/NameOnlyIconProvider.h"
#include "platform/files/LocalFileNames.h"
#include "platform/qtinternals/QtInternals.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpression>

#include <sys/stat.h>

namespace {

// Whether the file that saving or opening under this name reaches exists. Qt looks only under
// the name's UTF-8 bytes and misses a file named in Windows-1252, which would then be
// overwritten unasked.
bool reachedFileExists(const QString &path)
{
    struct stat status = {};
    return ::stat(localFilePath(path).c_str(), &status) == 0;
}

struct FilterEntry {
    QString description;
    QStringList patterns;
};

QList<FilterEntry> parseFilter(const QString &filter)
{
    QList<FilterEntry> types;
    const QStringList parts = filter.split(QLatin1Char('|'));
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString &pattern : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts))
            if (!pattern.trimmed().isEmpty())
                patterns << pattern.trimmed();
        types.append({parts[i], patterns});
    }
    return types;
}

// Qt takes the patterns from the parentheses at the end of a name filter; with the details
// hidden, the combo box shows only what stands before them, which is our description.
QString qtNameFilter(const FilterEntry &type)
{
    return type.description + QStringLiteral(" (") + type.patterns.join(QLatin1Char(' ')) +
           QLatin1Char(')');
}

// The extension a plain "*.ext" pattern stands for, else empty.
QString patternExtension(const QStringList &patterns)
{
    static const QRegularExpression plain(QStringLiteral("^\\*\\.([^*?\\[\\].]+)$"));
    if (patterns.isEmpty())
        return {};
    const QRegularExpressionMatch match = plain.match(patterns.first());
    return match.hasMatch() ? match.captured(1) : QString();
}

QString withoutLeadingDot(const QString &extension)
{
    return extension.startsWith(QLatin1Char('.')) ? extension.mid(1) : extension;
}

// Our Qt file dialog: before Qt looks at the typed name, the suffix to append follows the file
// type selected at that moment.
class QtFileDialog : public QFileDialog {
public:
    QtFileDialog(QWidget *parent, const QList<FilterEntry> &types, const QString &defaultExt)
        : QFileDialog(parent), types_(types), defaultExt_(withoutLeadingDot(defaultExt))
    {
        connect(this, &QFileDialog::filterSelected, this, [this] { updateSuffix(); });
        // While the user types, Qt selects the listed file that the name would stand for with
        // the default suffix (brief.txt for a typed brief, even where brief exists), and without
        // the focus in the name field that selection replaces the typed name. What is typed is
        // what counts: no such selection, and a stale one goes once the user types.
        QLineEdit *edit = nameField();
        qtinternals::stopNameCompletion(*this, edit);
        if (edit)
            connect(edit, &QLineEdit::textChanged, this, [this, edit] {
                if (!edit->hasFocus())
                    return;
                for (QAbstractItemView *list : findChildren<QAbstractItemView *>())
                    if (list->selectionModel())
                        list->selectionModel()->clearSelection();
            });
    }

    int selectedType() const
    {
        const QString selected = selectedNameFilter();
        for (qsizetype i = 0; i < types_.size(); ++i)
            if (qtNameFilter(types_[i]) == selected ||
                types_[i].description.simplified() == selected)
                return int(i);
        return -1;
    }

    void updateSuffix()
    {
        // Saving writes the type chosen, whatever the default extension (none after a file
        // without one was opened); opening filters the list by it and looks for the default
        // extension whatever the type.
        QString suffix;
        const int type = selectedType();
        if (acceptMode() == AcceptSave && type >= 0)
            suffix = patternExtension(types_[type].patterns);
        if (suffix.isEmpty())
            suffix = defaultExt_;
        setDefaultSuffix(suffix);
    }

    // The file the user confirmed: the name typed, taken in the folder shown unless it is a
    // full path.
    QString chosenFile() const { return chosen_; }

    void accept() override
    {
        updateSuffix();
        const QString typed = nameField() ? nameField()->text() : QString();
        if (typed.isEmpty()) {
            QFileDialog::accept(); // nothing typed: Qt opens the folder shown, if any
            return;
        }
        if (isPattern(typed)) {
            showMatching(expandedHome(typed));
            return;
        }
        // Qt would take the row it selected in the list while the user typed (the name with the
        // default suffix, even where the typed name exists), and ask about that file.
        QString path = directory().absoluteFilePath(expandedHome(typed));
        const QFileInfo target(path);
        if (target.isDir()) {
            setDirectory(target.absoluteFilePath());
            nameField()->clear();
            return;
        }
        // Opening takes an existing file under the typed name; saving always writes a name
        // without an extension under the chosen type's, and asks about that name.
        if (!defaultSuffix().isEmpty() && !target.fileName().contains(QLatin1Char('.')) &&
            (acceptMode() == AcceptSave || !reachedFileExists(path)))
            path += QLatin1Char('.') + defaultSuffix();
        path = QDir::cleanPath(path);
        if (acceptMode() == AcceptSave && !testOption(DontConfirmOverwrite) &&
            reachedFileExists(path) && !confirmOverwrite(this, path))
            return;
        chosen_ = path;
        // Past QFileDialog's own accept, which would take its selected row instead.
        QDialog::accept(); // NOLINT(bugprone-parent-virtual-call)
    }

private:
    QLineEdit *nameField() const { return qtinternals::fileDialogNameField(*this); }

    // A name with a wildcard is a pattern for the list, as in the desktop's file dialogs.
    static bool isPattern(const QString &typed)
    {
        const QString name = typed.mid(typed.lastIndexOf(QLatin1Char('/')) + 1);
        return name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?'));
    }

    // Lists only the files that match the pattern, in the folder before it if the name has one
    // (folders stay listed, to go on from); the pattern stays in the name field. Picking a file
    // type lists that type again.
    void showMatching(const QString &typed)
    {
        const qsizetype slash = typed.lastIndexOf(QLatin1Char('/'));
        if (slash >= 0) {
            const QFileInfo folder(directory().absoluteFilePath(typed.left(slash + 1)));
            if (folder.isDir())
                setDirectory(folder.absoluteFilePath());
        }
        const QString pattern = typed.mid(slash + 1);
        if (auto *files = findChild<QFileSystemModel *>())
            files->setNameFilters({pattern});
        nameField()->setText(pattern);
        nameField()->selectAll();
    }

    static QString expandedHome(const QString &typed)
    {
        if (typed == QLatin1String("~") || typed.startsWith(QLatin1String("~/")))
            return QDir::homePath() + typed.mid(1);
        return typed;
    }

    QList<FilterEntry> types_;
    QString defaultExt_;
    QString chosen_;
};

// The folder of the last confirmed dialog, open or save, for the whole run: the next dialog
// starts there unless it offers a full path, as the desktop's own dialogs do.
QString &lastFolder()
{
    static QString folder;
    return folder;
}

QString startFolder()
{
    const QString &last = lastFolder();
    return !last.isEmpty() && QFileInfo(last).isDir() ? last : QDir::currentPath();
}

} // namespace

void FileDialog::configure(QFileDialog &dialog) const
{
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
}

void SaveFileDialog::configure(QFileDialog &dialog) const
{
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !OverwritePrompt);
}

bool FileDialog::Execute(QWidget *parent)
{
    const QList<FilterEntry> types = parseFilter(Filter);
    QtFileDialog dialog(parent, types, DefaultExt);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // Before the dialog lists anything of the folders set below.
    static NameOnlyIconProvider icons;
    dialog.setIconProvider(&icons);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    configure(dialog);
    // The dialog asks for nothing to exist: a missing file is the load's failure to report.
    dialog.setFileMode(QFileDialog::AnyFile);

    QStringList nameFilters;
    for (const FilterEntry &type : types)
        nameFilters << qtNameFilter(type);
    if (!nameFilters.isEmpty()) {
        dialog.setNameFilters(nameFilters);
        const int index = FilterIndex >= 1 && FilterIndex <= nameFilters.size() ? FilterIndex : 1;
        dialog.selectNameFilter(nameFilters[index - 1]);
    }
    dialog.updateSuffix();

    const QFileInfo offered(FileName);
    if (offered.isAbsolute()) {
        dialog.setDirectory(offered.absolutePath());
        dialog.selectFile(offered.fileName());
    } else {
        dialog.setDirectory(startFolder());
        if (!FileName.isEmpty())
            dialog.selectFile(FileName);
    }

    placeStandardDialog(&dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.chosenFile().isEmpty())
        return false;
    FileName = dialog.chosenFile();
    if (const int type = dialog.selectedType(); type >= 0)
        FilterIndex = type + 1;
    if (const QFileInfo chosen(FileName); chosen.dir().exists())
        lastFolder() = chosen.absolutePath();
    return true;
}

bool confirmOverwrite(QWidget *parent, const QString &path)
{
    // Word for word what the save dialog asks, from Qt's own translation.
    const QString title = QCoreApplication::translate("QFileDialog", "Save As");
    const QString question =
        QCoreApplication::translate("QFileDialog", "%1 already exists.\nDo you want to replace it?")
            .arg(QFileInfo(path).fileName());
    QMessageBox box(QMessageBox::Warning, title, question, QMessageBox::Yes | QMessageBox::No,
                    parent);
    box.setTextFormat(Qt::PlainText); // a file name is no markup
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

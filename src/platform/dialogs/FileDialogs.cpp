#include "platform/dialogs/FileDialogs.h"

#include "platform/dialogs/DialogPlacement.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpression>

namespace {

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
        QString suffix;
        if (!defaultExt_.isEmpty()) {
            const int type = selectedType();
            if (type >= 0)
                suffix = patternExtension(types_[type].patterns);
            if (suffix.isEmpty())
                suffix = defaultExt_;
        }
        setDefaultSuffix(suffix);
    }

    void accept() override
    {
        updateSuffix();
        // Opening takes an existing file by the name typed, so that files without an
        // extension can be opened; the default extension is for names that do not exist.
        if (acceptMode() == AcceptOpen) {
            const auto *edit = findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            if (edit && !edit->text().isEmpty() &&
                QFileInfo(directory(), edit->text()).isFile())
                setDefaultSuffix(QString());
        }
        QFileDialog::accept();
    }

private:
    QList<FilterEntry> types_;
    QString defaultExt_;
};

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
        dialog.setDirectory(QDir::currentPath());
        if (!FileName.isEmpty())
            dialog.selectFile(FileName);
    }

    placeStandardDialog(&dialog);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return false;
    FileName = QDir::cleanPath(chosen.first());
    if (const int type = dialog.selectedType(); type >= 0)
        FilterIndex = type + 1;
    return true;
}

bool confirmOverwrite(QWidget *parent, const QString &path)
{
    // Word for word what the save dialog asks, from Qt's own translation.
    const QString title = QCoreApplication::translate("QFileDialog", "Save As");
    const QString question =
        QCoreApplication::translate("QFileDialog", "%1 already exists.\nDo you want to replace it?")
            .arg(QFileInfo(path).fileName());
    return QMessageBox::warning(parent, title, question, QMessageBox::Yes | QMessageBox::No,
                                QMessageBox::No) == QMessageBox::Yes;
}

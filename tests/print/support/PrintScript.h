#pragma once
// Answers for the print dialog and the printer setup dialog, as steps of a DialogScript, with
// what each dialog showed when it came up.
#include "support/AccessKeyLetters.h"
#include "support/DialogScript.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPrintDialog>
#include <QPushButton>
#include <QSpinBox>
#include <functional>

class PrintScript {
public:
    explicit PrintScript(DialogScript &script) : script_(script) {}

    // The next print dialog: set the copies (0 keeps them) and the collate box (-1 keeps it),
    // let adjust change more, and confirm, or cancel.
    PrintScript &printDialog(int copies = 0, bool confirm = true, int collate = -1,
                             const std::function<void(QPrintDialog *)> &adjust = {})
    {
        script_.on<QPrintDialog>(
            [=, this](QPrintDialog *dialog) {
                auto *copiesBox = dialog->findChild<QSpinBox *>(QStringLiteral("copies"));
                auto *collateBox = dialog->findChild<QCheckBox *>(QStringLiteral("collate"));
                seenPrinter =
                    dialog->findChild<QComboBox *>(QStringLiteral("printers"))->currentText();
                seenCopies = copiesBox->value();
                seenCollate = collateBox->isChecked();
                seenPageChoices.clear();
                for (const char *name : {"printRange", "pagesRadioButton", "pageSetCombo",
                                         "printCurrentPage", "printSelection"})
                    if (auto *choice = dialog->findChild<QWidget *>(QString::fromLatin1(name)))
                        if (!choice->isHidden())
                            seenPageChoices << choice->objectName();
                if (!confirm) {
                    dialog->reject();
                    return;
                }
                if (copies > 0)
                    copiesBox->setValue(copies);
                if (collate >= 0)
                    collateBox->setChecked(collate);
                if (adjust)
                    adjust(dialog);
                QMetaObject::invokeMethod(dialog, "accept");
            },
            QStringLiteral("print dialog"));
        return *this;
    }

    // The next printer setup dialog: choose a printer, a paper size and a paper source by their
    // names and the orientation (empty keeps each) and confirm, or cancel.
    // The printer's own options are chosen by keyword: option, choice, option, choice...
    PrintScript &printerSetup(const QString &printer = QString(), bool confirm = true,
                              const QString &pageSize = QString(),
                              const QString &paperSource = QString(), bool landscape = false,
                              const QStringList &printerOptions = {})
    {
        script_.on<QDialog>(
            [=, this](QDialog *dialog) {
                auto *printers = dialog->findChild<QComboBox *>(QStringLiteral("printerCombo"));
                if (!printers) {
                    QTest::qFail("not the printer setup dialog", __FILE__, __LINE__);
                    dialog->reject();
                    return;
                }
                seenPrinter = printers->currentText();
                seenPrinters.clear();
                for (int i = 0; i < printers->count(); ++i)
                    seenPrinters << printers->itemText(i);
                if (auto *box = dialog->findChild<QDialogButtonBox *>())
                    seenConfirmable = box->button(QDialogButtonBox::Ok)->isEnabled();
                auto *notice = dialog->findChild<QLabel *>(QStringLiteral("printersNotice"));
                seenNotice = notice && notice->isVisibleTo(dialog) ? notice->text() : QString();
                if (!confirm) {
                    dialog->reject();
                    return;
                }
                if (!printer.isEmpty())
                    printers->setCurrentText(printer);
                if (!pageSize.isEmpty())
                    dialog->findChild<QComboBox *>(QStringLiteral("pageSizeCombo"))
                        ->setCurrentText(pageSize);
                auto *sources = dialog->findChild<QComboBox *>(QStringLiteral("paperSourceCombo"));
                seenPaperSources.clear();
                for (int i = 0; i < sources->count(); ++i)
                    seenPaperSources << sources->itemText(i);
                if (!paperSource.isEmpty())
                    sources->setCurrentText(paperSource);
                if (landscape)
                    dialog->findChild<QAbstractButton *>(QStringLiteral("landscapeButton"))
                        ->click();
                seenPrinterOptions.clear();
                seenOptionLabels.clear();
                for (QComboBox *choices : dialog->findChildren<QComboBox *>())
                    if (choices->objectName().startsWith(u"option:") &&
                        choices->isVisibleTo(dialog)) {
                        seenPrinterOptions << choices->objectName().mid(7);
                        for (QLabel *label : dialog->findChildren<QLabel *>())
                            if (label->buddy() == choices)
                                seenOptionLabels << label->text();
                    }
                seenSharedAccessKeys = sharedAccessKeys(dialog);
                for (qsizetype i = 0; i + 1 < printerOptions.size(); i += 2) {
                    auto *choices = dialog->findChild<QComboBox *>("option:" + printerOptions[i]);
                    const int index = choices ? choices->findData(printerOptions[i + 1]) : -1;
                    if (index < 0) {
                        QTest::qFail(qPrintable("no such printer option: " + printerOptions[i]),
                                     __FILE__, __LINE__);
                        continue;
                    }
                    choices->setCurrentIndex(index);
                }
                dialog->accept();
            },
            QStringLiteral("printer setup dialog"));
        return *this;
    }

    QString seenPrinter;
    int seenCopies = 0;
    bool seenCollate = false;
    // The page range and page set choices the print dialog shows.
    QStringList seenPageChoices;
    QStringList seenPaperSources;
    // The keywords of the printer's own options the setup offers, and the captions of their
    // labels, in the dialog's order.
    QStringList seenPrinterOptions;
    QStringList seenOptionLabels;
    // The printers the setup offers, whether it could be confirmed, and the captions in it that
    // share an access key once the printer and its options are chosen.
    QStringList seenPrinters;
    bool seenConfirmable = false;
    // What the setup says of an empty list of printers.
    QString seenNotice;
    QString seenSharedAccessKeys;

private:
    DialogScript &script_;
};

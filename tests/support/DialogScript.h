#pragma once
// Answers the modal dialogs a command shows, in the order they come up.
#include "platform/dialogs/MessageDialog.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <functional>

class DialogScript {
public:
    DialogScript()
    {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { step(); });
        timer_.start();
    }

    // The next file dialog: type the name (relative to the dialog's folder or absolute), pick
    // the 1-based file type (0 keeps it) and confirm; an empty name cancels.
    DialogScript &fileDialog(const QString &name, int fileType = 0)
    {
        return expect([=, this](QWidget *modal) {
            auto *dialog = qobject_cast<QFileDialog *>(modal);
            if (!dialog)
                return false;
            seenDirectory = dialog->directory().absolutePath();
            seenName = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->text();
            seenType =
                dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"))->currentIndex() + 1;
            if (name.isEmpty()) {
                dialog->reject();
                return true;
            }
            if (fileType > 0)
                dialog->selectNameFilter(dialog->nameFilters().at(fileType - 1));
            // A user typing a name leaves no file selected in the lists; the dialog does that
            // itself only while the name field has the focus.
            for (QAbstractItemView *view : dialog->findChildren<QAbstractItemView *>())
                if (view->selectionModel())
                    view->selectionModel()->clearSelection();
            dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(name);
            QMetaObject::invokeMethod(dialog, "accept");
            return true;
        });
    }

    // The next message dialog: record its text and press the answer's button.
    DialogScript &message(MessageButton answer)
    {
        return expect([=, this](QWidget *modal) {
            auto *dialog = qobject_cast<MessageDialog *>(modal);
            if (!dialog)
                return false;
            messages << dialog->textLabel()->text();
            dialog->button(answer)->click();
            return true;
        });
    }

    // The next failure box or question box: record its text and press its first button
    // (or the button with the given text).
    DialogScript &box(const QString &buttonText = QString())
    {
        return expect([=, this](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            if (!box)
                return false;
            boxes << box->text();
            for (QAbstractButton *button : box->buttons())
                if (buttonText.isEmpty() || button->text().remove(u'&') == buttonText) {
                    button->click();
                    break;
                }
            return true;
        });
    }

    // The next print dialog: record its printer, copy count and collate box; then set the
    // copies (0 keeps them) and the collate box (-1 keeps it), let `adjust` change more, and
    // confirm, or cancel.
    DialogScript &printDialog(int copies = 0, bool confirm = true, int collate = -1,
                              const std::function<void(QPrintDialog *)> &adjust = {})
    {
        return expect([=, this](QWidget *modal) {
            auto *dialog = qobject_cast<QPrintDialog *>(modal);
            if (!dialog)
                return false;
            auto *copiesBox = dialog->findChild<QSpinBox *>(QStringLiteral("copies"));
            seenPrinter = dialog->findChild<QComboBox *>(QStringLiteral("printers"))->currentText();
            seenCopies = copiesBox->value();
            seenCollate = dialog->findChild<QCheckBox *>(QStringLiteral("collate"))->isChecked();
            seenPageChoices.clear();
            for (const char *name : {"printRange", "pagesRadioButton", "pageSetCombo",
                                     "printCurrentPage", "printSelection"})
                if (auto *choice = dialog->findChild<QWidget *>(QString::fromLatin1(name)))
                    if (!choice->isHidden())
                        seenPageChoices << choice->objectName();
            if (!confirm) {
                dialog->reject();
                return true;
            }
            if (copies > 0)
                copiesBox->setValue(copies);
            if (collate >= 0)
                dialog->findChild<QCheckBox *>(QStringLiteral("collate"))->setChecked(collate);
            if (adjust)
                adjust(dialog);
            QMetaObject::invokeMethod(dialog, "accept");
            return true;
        });
    }

    // The next printer setup dialog: record its printer, choose another one, a paper size and
    // source by their names and the orientation (empty keeps each) and confirm, or cancel.
    DialogScript &printerSetup(const QString &printer = QString(), bool confirm = true,
                               const QString &pageSize = QString(),
                               const QString &paperSource = QString(), bool landscape = false)
    {
        return expect([=, this](QWidget *modal) {
            auto *printers = modal->findChild<QComboBox *>(QStringLiteral("printerCombo"));
            if (!printers)
                return false;
            seenPrinter = printers->currentText();
            auto *dialog = static_cast<QDialog *>(modal);
            if (!confirm) {
                dialog->reject();
                return true;
            }
            if (!printer.isEmpty())
                printers->setCurrentText(printer);
            if (!pageSize.isEmpty())
                modal->findChild<QComboBox *>(QStringLiteral("pageSizeCombo"))
                    ->setCurrentText(pageSize);
            auto *sources = modal->findChild<QComboBox *>(QStringLiteral("paperSourceCombo"));
            seenPaperSources.clear();
            for (int i = 0; i < sources->count(); ++i)
                seenPaperSources << sources->itemText(i);
            if (!paperSource.isEmpty())
                sources->setCurrentText(paperSource);
            if (landscape)
                modal->findChild<QAbstractButton *>(QStringLiteral("landscapeButton"))->click();
            dialog->accept();
            return true;
        });
    }

    bool done() const { return steps_.empty(); }

    QStringList messages;
    QStringList boxes;
    QString seenDirectory;
    QString seenName;
    int seenType = 0;
    QString seenPrinter;
    QStringList seenPaperSources;
    int seenCopies = 0;
    bool seenCollate = false;
    // The page range and page set choices the print dialog shows.
    QStringList seenPageChoices;

private:
    using Step = std::function<bool(QWidget *)>;

    DialogScript &expect(Step step)
    {
        steps_.push_back(std::move(step));
        return *this;
    }

    void step()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (steps_.empty() || !modal || !modal->isVisible())
            return;
        if (steps_.front()(modal))
            steps_.erase(steps_.begin());
    }

    QTimer timer_;
    std::vector<Step> steps_;
};

#pragma once
// Answers the modal dialogs a command shows, in the order they come up.
#include "platform/dialogs/MessageDialog.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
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
            // Queued: the dialog's own question about an existing name runs inside accept, and
            // the next step can answer it only once this one has returned.
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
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

    bool done() const { return steps_.empty(); }

    QStringList messages;
    QStringList boxes;
    QString seenDirectory;
    QString seenName;
    int seenType = 0;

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

/*
 * Looks up children of Qt's dialogs by object name, and a private slot and class by their
 * meta-object names, so a Qt without them gives null or false at run time.
 */
#include "platform/qtinternals/QtInternals.h"

#include <QFileDialog>
#include <QFontDialog>
#include <QLineEdit>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QSocketNotifier>
#include <QTextDocument>
#include <QtGlobal>

#include <cstring>

namespace qtinternals {

namespace {

// indexOfSlot matches normalised signatures: no spaces or parameter names here.
constexpr char kNameCompletionSlot[] = "_q_autoCompleteFileName(QString)";

} // namespace

QLineEdit *fileDialogNameField(const QFileDialog &dialog)
{
    return dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
}

bool hasNameCompletion(const QFileDialog &dialog)
{
    return dialog.metaObject()->indexOfSlot(kNameCompletionSlot) >= 0;
}

void stopNameCompletion(QFileDialog &dialog, QLineEdit *nameField)
{
    // Disconnecting a slot the dialog lacks would make Qt print a warning.
    if (nameField && hasNameCompletion(dialog))
        QObject::disconnect(nameField, SIGNAL(textChanged(QString)), &dialog,
                            SLOT(_q_autoCompleteFileName(QString)));
}

QLineEdit *fontDialogSample(const QFontDialog &dialog)
{
    return dialog.findChild<QLineEdit *>(QStringLiteral("qt_fontDialog_sampleEdit"));
}

bool isSessionManagerNotifier(const QObject *object)
{
    const QObject *receiver = object ? object->parent() : nullptr;
    // The receiver's class cannot be cast to here, so its exact name is compared; a null or
    // parentless object gives false.
    return qobject_cast<const QSocketNotifier *>(object) && receiver &&
           std::strcmp(receiver->metaObject()->className(), "QSmSocketReceiver") == 0;
}

} // namespace qtinternals

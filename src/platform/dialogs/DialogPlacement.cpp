/*
 * Sizes a dialog, computes its position from the screen and its outer size, and moves it there,
 * once at the call and again through placeWhenShown. Measuring and moving take the same reference
 * window, so both count with the same frame.
 */
#include "platform/dialogs/DialogPlacement.h"

#include "platform/app/WindowPlacement.h"

#include <QApplication>
#include <QLayout>
#include <QScreen>
#include <QWidget>

namespace {

QWidget *referenceWindow(const QWidget *dialog)
{
    QWidget *active = QApplication::activeWindow();
    // Once the dialog itself is active it cannot be its own reference, and the primary screen is
    // used.
    return active != dialog ? active : nullptr;
}

QScreen *screenForDialogs(const QWidget *dialog)
{
    if (QWidget *active = referenceWindow(dialog))
        if (QScreen *screen = active->screen())
            return screen;
    return QGuiApplication::primaryScreen();
}

void placeNow(QWidget *dialog)
{
    if (QScreen *screen = screenForDialogs(dialog))
        moveDialogFrameTo(dialog,
                          standardDialogPosition(screen->geometry(), dialogOuterSize(dialog)));
}

} // namespace

QPoint standardDialogPosition(const QRect &monitor, const QSize &dialogOuterSize)
{
    // On a monitor 1080 high, a dialog 480 high starts (1080 - 480) / 3 = 200 below its top.
    return centredPosition(monitor, dialogOuterSize, 3);
}

QSize dialogOuterSize(QWidget *dialog)
{
    return outerSize(dialog, referenceWindow(dialog));
}

void moveDialogFrameTo(QWidget *dialog, QPoint position)
{
    moveFrameTo(dialog, position, referenceWindow(dialog));
}

void placeStandardDialog(QWidget *dialog)
{
    if (!dialog)
        return;
    dialog->ensurePolished();
    if (QLayout *layout = dialog->layout())
        layout->activate();
    // A size set explicitly is kept.
    if (!dialog->testAttribute(Qt::WA_Resized))
        dialog->adjustSize();
    placeNow(dialog);
    placeWhenShown(dialog, placeNow);
}

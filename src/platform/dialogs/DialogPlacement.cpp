#include "platform/dialogs/DialogPlacement.h"

#include <QApplication>
#include <QEvent>
#include <QLayout>
#include <QScreen>
#include <QWidget>

namespace {

QWidget *referenceWindow(const QWidget *dialog)
{
    QWidget *active = QApplication::activeWindow();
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
        dialog->move(standardDialogPosition(screen->geometry(), dialogOuterSize(dialog)));
}

// Places the dialog once more when it is shown, after Qt has given it its final size.
class PlaceOnFirstShow : public QObject {
public:
    static constexpr const char *name = "placeOnFirstShow";

    explicit PlaceOnFirstShow(QWidget *dialog) : QObject(dialog)
    {
        setObjectName(QLatin1String(name));
        dialog->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched == parent()) {
            placeNow(static_cast<QWidget *>(watched));
            watched->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }
};

} // namespace

QPoint standardDialogPosition(const QRect &monitor, const QSize &dialogOuterSize)
{
    // Integer division truncates towards zero, also for a dialog larger than the monitor.
    return {monitor.left() + (monitor.width() - dialogOuterSize.width()) / 2,
            monitor.top() + (monitor.height() - dialogOuterSize.height()) / 3};
}

QSize dialogOuterSize(QWidget *dialog)
{
    // Some platforms know the frame as soon as the window exists.
    dialog->winId();
    QSize outer = dialog->frameGeometry().size();
    // Not framed yet: the active window's frame stands in, as the window manager decorates both
    // alike.
    if (outer == dialog->size())
        if (const QWidget *reference = referenceWindow(dialog))
            outer += reference->frameGeometry().size() - reference->size();
    return outer;
}

void placeStandardDialog(QWidget *dialog)
{
    if (!dialog)
        return;
    dialog->ensurePolished();
    if (QLayout *layout = dialog->layout())
        layout->activate();
    if (!dialog->testAttribute(Qt::WA_Resized))
        dialog->adjustSize();
    placeNow(dialog);
    if (!dialog->isVisible() && !dialog->findChild<QObject *>(QLatin1String(PlaceOnFirstShow::name),
                                                              Qt::FindDirectChildrenOnly))
        new PlaceOnFirstShow(dialog);
}

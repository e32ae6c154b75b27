#include "platform/app/CheckableMenuItemAccessible.h"

#include <QAction>
#include <QMenu>
#include <QWindow>

namespace {

// The caption as read: an access key's "&" is not read, "&&" is one ampersand.
QString readCaption(const QString &caption)
{
    QString read;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == u'&' && ++i == caption.size())
            break;
        read += caption[i];
    }
    return read;
}

QMenu *popupMenuOf(QAction *item)
{
    for (QObject *holder : item->associatedObjects())
        if (auto *menu = qobject_cast<QMenu *>(holder))
            return menu;
    return nullptr;
}

QAccessibleInterface *checkableMenuItem(const QString &className, QObject *object)
{
    auto *item = qobject_cast<QAction *>(object);
    if (className != QLatin1String("QAction") || !item || !item->isCheckable() ||
        item->isSeparator())
        return nullptr;
    QMenu *menu = popupMenuOf(item);
    return menu ? new CheckableMenuItemAccessible(menu, item) : nullptr;
}

} // namespace

CheckableMenuItemAccessible::CheckableMenuItemAccessible(QMenu *menu, QAction *item)
    : QAccessibleObject(item), menu_(menu)
{
}

QAction *CheckableMenuItemAccessible::item() const
{
    return static_cast<QAction *>(object());
}

bool CheckableMenuItemAccessible::isValid() const
{
    return QAccessibleObject::isValid() && menu_;
}

QWindow *CheckableMenuItemAccessible::window() const
{
    return menu_ ? menu_->window()->windowHandle() : nullptr;
}

QAccessibleInterface *CheckableMenuItemAccessible::parent() const
{
    return QAccessible::queryAccessibleInterface(menu_.data());
}

QString CheckableMenuItemAccessible::text(QAccessible::Text type) const
{
    return type == QAccessible::Name ? readCaption(item()->text()) : QString();
}

QAccessible::State CheckableMenuItemAccessible::state() const
{
    QAccessible::State state;
    state.invisible = !menu_ || !menu_->isVisible() || !item()->isVisible();
    state.focused = menu_ && menu_->activeAction() == item();
    state.disabled = !item()->isEnabled();
    state.checkable = true;
    state.checked = item()->isChecked();
    return state;
}

QRect CheckableMenuItemAccessible::rect() const
{
    if (!menu_ || !menu_->isVisible())
        return {};
    const QRect place = menu_->actionGeometry(item());
    return place.translated(menu_->mapToGlobal(QPoint(0, 0)));
}

void *CheckableMenuItemAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::ActionInterface)
        return static_cast<QAccessibleActionInterface *>(this);
    return nullptr;
}

QStringList CheckableMenuItemAccessible::actionNames() const
{
    return {toggleAction()};
}

void CheckableMenuItemAccessible::doAction(const QString &actionName)
{
    if ((actionName == toggleAction() || actionName == pressAction()) && item()->isEnabled())
        item()->trigger();
}

void presentCheckableMenuItems()
{
    // Qt keeps a factory once, however often it is installed.
    QAccessible::installFactory(checkableMenuItem);
}

#pragma once
// What a screen reader learns of a menu item that can be ticked: a check box with its tick,
// ticked or not. Qt's own menu item tells only a set tick, and its desktop bridge has no kind
// for a checkable menu item, so an unticked item was read like any command.
#include <QAccessibleObject>
#include <QPointer>

class QAction;
class QMenu;

class CheckableMenuItemAccessible : public QAccessibleObject, public QAccessibleActionInterface {
public:
    CheckableMenuItemAccessible(QMenu *menu, QAction *item);

    bool isValid() const override;
    QWindow *window() const override;
    QAccessibleInterface *parent() const override;
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text type) const override;
    QAccessible::Role role() const override { return QAccessible::CheckBox; }
    QAccessible::State state() const override;
    QRect rect() const override;
    void *interface_cast(QAccessible::InterfaceType type) override;

    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QAction *item() const;

    QPointer<QMenu> menu_;
};

// From now on every checkable item of a popup menu is presented so.
void presentCheckableMenuItems();

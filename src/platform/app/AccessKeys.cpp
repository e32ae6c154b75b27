#include "platform/app/AccessKeys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPushButton>
#include <QWidget>

namespace {

Qt::KeyboardModifiers modifiersOf(const QKeyEvent &key)
{
    return key.modifiers() & ~Qt::KeypadModifier;
}

bool withAlt(const QKeyEvent &key)
{
    const Qt::KeyboardModifiers mods = modifiersOf(key);
    return mods == Qt::AltModifier || mods == (Qt::AltModifier | Qt::ShiftModifier);
}

bool alone(const QKeyEvent &key)
{
    const Qt::KeyboardModifiers mods = modifiersOf(key);
    return mods == Qt::NoModifier || mods == Qt::ShiftModifier;
}

// The key of a caption's access letter, without modifiers: "&Info" gives Qt::Key_I.
int accessKeyOf(const QAbstractButton *button)
{
    const QKeySequence mnemonic = QKeySequence::mnemonic(button->text());
    return mnemonic.isEmpty() ? 0 : mnemonic[0].key();
}

} // namespace

AccessKeys::AccessKeys(QWidget *window, QList<QAbstractButton *> buttons, LettersAlone lettersAlone)
    : QObject(window), window_(window), buttons_(std::move(buttons)), lettersAlone_(lettersAlone)
{
    // Each letter is handled here alone: a button's own shortcut would clash with the menu bar's
    // (Alt+S is both "&Schließen" and the menu "&Suchen", and Qt then gives it to neither).
    for (QAbstractButton *button : buttons_)
        button->setShortcut(QKeySequence());
    // Keys go to the focused control first; the application sees them before any of them.
    qApp->installEventFilter(this);
}

AccessKeys::~AccessKeys()
{
    qApp->removeEventFilter(this);
}

bool AccessKeys::isInWindow(QObject *watched) const
{
    auto *widget = qobject_cast<QWidget *>(watched);
    // An open menu takes its own letters; the menu bar in its keyboard mode too.
    return widget && widget->window() == window_ && !qobject_cast<QMenuBar *>(widget) &&
           !QApplication::activePopupWidget();
}

QAbstractButton *AccessKeys::buttonFor(const QKeyEvent &key) const
{
    const bool onButton = qobject_cast<QAbstractButton *>(window_->focusWidget()) != nullptr;
    const bool letterCounts =
        withAlt(key) || (alone(key) && (onButton || lettersAlone_ == LettersAlone::Anywhere));
    if (!letterCounts)
        return nullptr;
    for (QAbstractButton *button : buttons_)
        if (button->isVisible() && button->isEnabled() && accessKeyOf(button) == key.key())
            return button;
    return nullptr;
}

bool AccessKeys::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if ((type != QEvent::ShortcutOverride && type != QEvent::KeyPress) || !isInWindow(watched))
        return false;
    auto *key = static_cast<QKeyEvent *>(event);

    if (type == QEvent::ShortcutOverride) {
        // Keep the menu bar's shortcuts from taking a button's Alt letter: the key then comes
        // as a key press, handled below.
        if (withAlt(*key) && buttonFor(*key)) {
            event->accept();
            return true;
        }
        return false;
    }

    auto *focused = qobject_cast<QAbstractButton *>(window_->focusWidget());
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (enter && focused && modifiersOf(*key) == Qt::NoModifier && watched == focused) {
        focused->click();
        return true;
    }
    if (QAbstractButton *button = buttonFor(*key)) {
        button->click();
        return true;
    }
    return false;
}

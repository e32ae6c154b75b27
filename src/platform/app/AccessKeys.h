#pragma once
// The access keys of a window's buttons, in one place. Alt with a button's letter clicks it from
// anywhere in the window, in either case, and the menu bar never takes that key; the letter alone
// or with Shift clicks it while a button has the focus, or anywhere in a window where nothing
// takes typed text. Enter clicks a focused button, as Space does, without any button becoming
// the window's default.
#include <QList>
#include <QObject>

class QAbstractButton;
class QKeyEvent;
class QWidget;

class AccessKeys : public QObject {
public:
    enum class LettersAlone { OnFocusedButton, Anywhere };

    // The buttons' letters come from their captions ("&Info" has I); the buttons' own shortcuts
    // are replaced by these keys.
    AccessKeys(QWidget *window, QList<QAbstractButton *> buttons, LettersAlone lettersAlone);
    ~AccessKeys() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QAbstractButton *buttonFor(const QKeyEvent &key) const;
    bool isInWindow(QObject *watched) const;

    QWidget *window_;
    QList<QAbstractButton *> buttons_;
    LettersAlone lettersAlone_;
};

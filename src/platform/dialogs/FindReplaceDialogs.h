#pragma once
// The modeless find and replace dialogs. They search nothing themselves: they keep what the
// user entered, and where the dialog was closed, for the whole run.
#include <QPoint>
#include <QPointer>
#include <QString>
#include <optional>

class QDialog;
class QWidget;

class FindDialog {
public:
    static constexpr int maxTextLength = 255;

    FindDialog() : FindDialog(false) {}
    virtual ~FindDialog();
    FindDialog(const FindDialog &) = delete;
    FindDialog &operator=(const FindDialog &) = delete;

    QString FindText;
    bool Down = true;
    bool WholeWord = false;
    bool MatchCase = false;
    // Where the dialog was last closed; none before the first closing.
    std::optional<QPoint> Position;

    // Shows the dialog without blocking, preset with the kept values; when it is open already,
    // only brings it to the front.
    void Execute(QWidget *parent);

    bool isOpen() const;
    // Qt's window while it exists. Its controls are named findEdit, replaceEdit, wholeWordBox,
    // matchCaseBox, upButton, downButton, findNextButton, replaceButton, replaceAllButton and
    // cancelButton.
    QDialog *window() const { return window_; }

protected:
    explicit FindDialog(bool replacing) : replacing_(replacing) {}
    // Copies between the kept values and the window's controls.
    virtual void presetWindow();
    virtual void takeFromWindow();

private:
    friend class SearchWindow;
    void closing();

    bool replacing_;
    QPointer<QDialog> window_;
};

class ReplaceDialog : public FindDialog {
public:
    ReplaceDialog() : FindDialog(true) {}

    QString ReplaceText;

protected:
    void presetWindow() override;
    void takeFromWindow() override;
};

#pragma once
// The program's message dialog of type information: the information icon with the text beside
// it and one centred row of equally wide buttons in the fixed order Ja, Nein, OK, Abbrechen.
#include <QDialog>
#include <QList>
#include <initializer_list>
#include <optional>

class QLabel;
class QPushButton;

enum class MessageButton { Yes, No, Ok, Cancel };

class MessageDialog : public QDialog {
    Q_OBJECT
public:
    // The order of the given buttons does not matter. An empty set gets OK, so that the dialog
    // can always be answered. The default answer is OK, else Ja, unless preferred names another
    // offered button (Nein, where saying yes would lose something).
    MessageDialog(const QString &text, const QList<MessageButton> &buttons,
                  QWidget *parent = nullptr, std::optional<MessageButton> preferred = {});

    // Shows the dialog modally, centred on the primary screen, and returns the answer.
    MessageButton execute();

    // The push button of an answer, or null when the dialog does not offer it.
    QPushButton *button(MessageButton which) const;
    // The offered buttons from left to right.
    QList<QPushButton *> buttonsInOrder() const;
    QLabel *textLabel() const { return text_; }
    MessageButton answer() const { return answer_; }

public slots:
    // The close box and every other way of rejecting the dialog answer Cancel.
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void addButton(MessageButton which, const QString &caption);
    void answerWith(MessageButton which);
    QPushButton *escapeButton() const;

    QLabel *text_ = nullptr;
    QList<std::pair<MessageButton, QPushButton *>> buttons_;
    MessageButton answer_ = MessageButton::Cancel;
};

MessageButton showMessageDialog(const QString &text, std::initializer_list<MessageButton> buttons,
                                QWidget *parent = nullptr,
                                std::optional<MessageButton> preferred = {});

#pragma once
// The print dialog: Qt's print dialog on the current printer, with the copy count of its
// settings and the collate box as last confirmed. It offers no print-to-file and no page range:
// every job prints all its pages.
class Printer;
class QWidget;

class PrintDialog {
public:
    // Remembered from one confirmation to the next showing; none of them affects a job.
    bool Collate = false;
    bool PrintToFile = false;

    // Shows the dialog modally. With no printer current yet, the default printer is looked up
    // first, and a failure of that lookup comes before any dialog. Confirming makes the chosen
    // printer and settings current and sets the copy count; true when the user confirmed.
    bool Execute(QWidget *parent, Printer &printer);
};

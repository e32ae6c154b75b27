// Quillora: the program's entry.
#include "platform/app/Application.h"
#include "rUziriruz.h"

int main(int argc, char **argv)
{
    Application application(argc, argv);
    TForm1 Form1;
    Form1.show();
    application.exec();
    return 0;
}

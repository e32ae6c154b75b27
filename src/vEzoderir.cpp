// Quillora: the program's entry.
#include "platform/app/Application.h"
#include "rUziriruz.h"

namespace {

// The program places its window and its dialogs itself, which only X lets a client do. On a
// Wayland desktop that runs XWayland it therefore runs through X; with no X server it runs on
// Wayland, where the compositor places the windows. A platform the user names is kept.
void chooseWindowSystem()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") &&
        !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("DISPLAY") ? "wayland" : "xcb");
}

} // namespace

int main(int argc, char **argv)
{
    chooseWindowSystem();
    Application application(argc, argv);
    TForm1 Form1;
    Form1.show();
    application.exec();
    return 0;
}

#include <QApplication>
#include "rUziriruz.h"
int main(int argc, char **argv) { QApplication app(argc, argv); TForm1 f; f.show(); return app.exec(); }

#pragma once
// Qt's own dialogs (file, font, message box) speak German whatever the user's locale.
class QCoreApplication;

// Loads Qt's German catalogue into the application and makes German the default locale.
// Calling it again does nothing.
void installGermanTranslations(QCoreApplication &app);

// The program users start: the main window on the data folder beside the program.
#include "mainwin/form1.h"
#include "mainwin/window_ui.h"
#include "platform/ui.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("璇舸_晴笺簿"));

    // Standard buttons and dialogs speak Chinese whatever the system's language.
    QTranslator qtChinese;
    if (qtChinese.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtChinese);

    qjb::WindowUserInterface windows;
    qjb::setUserInterface(&windows);
    int rc = 0;
    {
        qjb::Form1 form;
        windows.setWindow(&form);
        form.show();
        rc = QApplication::exec();
    }
    qjb::setUserInterface(nullptr);
    return rc;
}

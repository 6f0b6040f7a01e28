// The program users start: the main window on the data folder (beside the program for a build
// or portable folder, the per-user data folder for an installed program).
#include "app/data_folder.h"
#include "app/diagnostics.h"
#include "app/instance.h"
#include "app/quit_signals.h"
#include "mainwin/form1.h"
#include "mainwin/window_ui.h"
#include "platform/paths.h"
#include "platform/ui.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdio>
#include <cstring>

namespace {

const char kHelp[] = "用法: qingjianbu [选项]\n"
                     "晴笺簿：记录联系人与各种资料的卡片簿。\n"
                     "\n"
                     "  -h, --help     显示本帮助并退出\n"
                     "  -v, --version  显示版本并退出\n"
                     "\n"
                     "数据文件夹: 设置了 QJB_APPDIR 时为该文件夹；程序文件夹中有数据文件或模板且可写时为程序文件夹；\n"
                     "否则（安装的程序）为 ~/.local/share/晴笺簿/。\n"
                     "同一数据文件夹只运行一个晴笺簿：再次启动会把已打开的窗口提到最前。\n"
                     "\n"
                     "环境变量: QJB_APPDIR 数据文件夹；QJB_DB_PASSWORD 数据库密码；\n"
                     "QJB_DEBUG=1 在标准错误上显示诊断信息（平时什么也不显示）。\n";

// Answered before any window or file: these need no display.
bool answerInfoOption(int argc, char *argv[], int *rc)
{
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            std::fputs(kHelp, stdout);
            *rc = 0;
            return true;
        }
        if (!std::strcmp(argv[i], "--version") || !std::strcmp(argv[i], "-v")) {
            std::printf("晴笺簿 %s\n", QJB_VERSION);
            *rc = 0;
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    int rc = 0;
    if (answerInfoOption(argc, argv, &rc))
        return rc;
    qjb::installDiagnostics();

    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral(QJB_APP_ID));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral(QJB_APP_ID), QIcon(QStringLiteral(":/app/icon.png"))));

    // Standard buttons and dialogs speak Chinese whatever the system's language.
    QTranslator qtChinese;
    if (qtChinese.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtChinese);

    qjb::WindowUserInterface windows;
    qjb::setUserInterface(&windows);

    // Only one run per data folder: a second start hands over to the first and leaves
    // without opening or writing anything.
    const QString dataDir = qjb::appDir();
    qjb::DataFolderLock lock(dataDir);
    const qjb::StartCheck check = qjb::prepareDataFolder(dataDir, qjb::installedMode(), qjb::templateFile(), lock);
    if (check.outcome == qjb::StartCheck::HandOver) {
        if (qjb::activateRunningInstance(dataDir, QApplication::arguments().mid(1)))
            return 0;
        qjb::MsgBox(QStringLiteral("另一个程序（进程 %1）正在使用下面的数据文件夹，请等它结束后再启动晴笺簿：")
                            .arg(lock.holderPid()) +
                        qjb::CRLF + qjb::CRLF + QDir::toNativeSeparators(dataDir),
                    qjb::vbExclamation, QStringLiteral("晴笺簿"));
        qjb::setUserInterface(nullptr);
        return 1;
    }
    if (check.outcome == qjb::StartCheck::Refuse) {
        qjb::MsgBox(check.message, qjb::vbCritical, QStringLiteral("晴笺簿"));
        qjb::setUserInterface(nullptr);
        return 1;
    }

    // Listening before anything else is shown, so that a second start is answered from now on.
    qjb::ActivationServer server(dataDir);
    if (!server.listen())
        qInfo("a second start cannot reach this window");

    if (check.readOnly) {
        qjb::setReadOnlyData(true);
        qjb::MsgBox(check.message, qjb::vbExclamation, QStringLiteral("晴笺簿"));
    }

    {
        qjb::Form1 form;
        windows.setWindow(&form);
        QObject::connect(&server, &qjb::ActivationServer::activated, &form, [&form](const QStringList &args) {
            qInfo("activated by a second start (%s)", qUtf8Printable(args.join(u' ')));
            form.setWindowState((form.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
            form.show();
            form.raise();
            form.activateWindow();
            // An open prompt must stay above the window it belongs to.
            if (QWidget *modal = QApplication::activeModalWidget(); modal && modal != &form) {
                modal->raise();
                modal->activateWindow();
            }
        });
        qjb::QuitSignals quitSignals;
        QObject::connect(&quitSignals, &qjb::QuitSignals::requested, &form, [&form](int) {
            // A prompt's own loop would keep the window from closing: answer it with 取消 first.
            while (QWidget *modal = QApplication::activeModalWidget()) {
                if (modal == &form || !modal->close())
                    break;
            }
            // A box that cannot be closed is still waiting for the user: never close under it.
            if (QWidget *modal = QApplication::activeModalWidget(); modal && modal != &form)
                return;
            form.close();
        });
        form.show();
        rc = QApplication::exec();
    }
    qjb::setUserInterface(nullptr);
    return rc;
}

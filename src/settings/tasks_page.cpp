#include "settings/tasks_page.h"

#include "controls/command.h"
#include "controls/fonts.h"
#include "controls/progress_window.h"
#include "platform/paths.h"
#include "platform/ui.h"
#include "store/dao_database.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>

#include <memory>

namespace {

QLabel *text(QWidget *parent, const QString &s, const QRect &r)
{
    auto *l = new QLabel(s, parent);
    l->setFont(qjb::宋体(9));
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    l->setGeometry(r);
    return l;
}

} // namespace

TasksPage::TasksPage(QWidget *parent) : QWidget(parent)
{
    title = new QLabel(QStringLiteral("任务操作"), this);
    title->setFont(qjb::黑体(18));
    title->move(122, 2);
    title->adjustSize();

    Command16 = new qjb::Command(this);
    Command16->setCaption(QStringLiteral("优化数据库"));
    Command16->setGeometry(17, 45, 90, 23);

    explanation = text(this,
                       QStringLiteral("↑使用本软件一段后，由于反复的删除或新增操作，产生碎片并导致数据库使用效率的降低。"
                                      "同时，数据库文件的大小并未减小，而是不断的增大，直至您的硬盘没有空间，"
                                      "用此对数据库进行压缩优化以提升数据库的性能。"),
                       QRect(17, 74, 290, 90));
    laterNote = text(this,
                     QStringLiteral("此处还有其它附加功能没做，比如：输入、输出、打印、数据备份等，"
                                    "由于其它软件还要大量修补，一时忙不开，敬请期待。。。。。"),
                     QRect(17, 190, 290, 60));

    connect(Command16, &qjb::Command::Click, this, [this] { 优化数据库(); });
    setMinimumSize(320, 260);
}

void TasksPage::setDatabase(const QString &path, const QString &password)
{
    path_ = path;
    password_ = password;
}

settings::CompactionResult TasksPage::优化数据库()
{
    const QString path = !path_.isEmpty()          ? path_
                         : DAO数据库::已打开() ? DAO数据库::当前路径()
                                                  : qjb::appDir() + qjb::kDatabaseFile;
    const QString password = path_.isEmpty() ? qjb::databasePassword() : password_;

    Command16->setMousePointer(11);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // A long copy shows its progress, and the window keeps repainting meanwhile; the
    // progress window is modal, so no click reaches the closed database.
    std::unique_ptr<qjb::Jdzs> progressWindow;
    settings::CompactionProgress progress;
    if (QFileInfo(path).size() >= progressWindowFrom) {
        progressWindow = std::make_unique<qjb::Jdzs>(window());
        progressWindow->设置(QStringLiteral("优化数据库"), 0, 100, false);
        progressWindow->setWindowModality(Qt::ApplicationModal);
        progressWindow->show();
        progress = [w = progressWindow.get()](double done) {
            w->过程(int(done * 100));
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        };
    }
    const settings::CompactionResult r = settings::优化数据库(path, password, progress);
    progressWindow.reset();
    QApplication::restoreOverrideCursor();
    Command16->setMousePointer(0);

    switch (r.outcome) {
    case settings::CompactionResult::Done:
        emit databaseReopened();
        qjb::MsgBox(QStringLiteral("优化数据库文件的任务完成"));
        break;
    case settings::CompactionResult::Failed:
        // The failure has been reported; the old file is open again.
        emit databaseReopened();
        break;
    case settings::CompactionResult::ReopenFailed:
        qjb::MsgBox(QStringLiteral("数据库文件无法重新打开，本软件将结束运行。") + qjb::CRLF + qjb::CRLF +
                        QStringLiteral("您的数据保存在：") + qjb::CRLF + QDir::toNativeSeparators(r.dataPath),
                    qjb::vbCritical);
        emit reopenFailed(r.dataPath);
        break;
    }
    return r;
}

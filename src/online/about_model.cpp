/*
 * Builds the about window's texts from the command line and this run's data folder, and holds the
 * counters behind its two animations. Both animations live in function-local statics, so each new
 * about window continues where the previous one stopped. The system-tool search tries a fixed list
 * of monitors in order.
 */
#include "online/about_model.h"

#include "online/version_info.h"
#include "platform/paths.h"

#include <QDir>

#include <QStandardPaths>

namespace qjb::online {

AboutTitles aboutTitles(const QString &commandLine)
{
    if (commandLine.isEmpty())
        return {QStringLiteral("关于 ") + kAppTitle, kAppTitle, u'V' + currentVersionText()};
    // Text before the first CR is the title and everything after it the version, so "Name\r2.1"
    // gives Name and 2.1.
    const int cr = commandLine.indexOf(u'\r');
    if (cr < 0)
        return {QString(), QStringLiteral("应用程序标题"), QStringLiteral("版本")};
    return {QString(), commandLine.left(cr), commandLine.mid(cr + 1)};
}

DataPlace currentDataPlace()
{
    DataPlace place;
    // A non-empty QJB_APPDIR wins over an installed layout; without either the program counts as
    // portable.
    place.mode = !qEnvironmentVariableIsEmpty("QJB_APPDIR") ? DataPlace::Chosen
                 : installedMode()                          ? DataPlace::Installed
                                                            : DataPlace::Portable;
    place.folder = QDir::toNativeSeparators(appDir());
    // The user's own folder reads shorter as "~".
    const QString home = QDir::toNativeSeparators(QDir::homePath() + u'/');
    if (place.mode == DataPlace::Installed && place.folder.startsWith(home))
        place.folder = QStringLiteral("~/") + place.folder.mid(home.size());
    return place;
}

QString dataSentence(DataPlace::Mode mode)
{
    switch (mode) {
    case DataPlace::Installed:
        return QStringLiteral("所有资料都保存在你的用户数据文件夹里：");
    case DataPlace::Chosen:
        return QStringLiteral("所有资料都保存在QJB_APPDIR指定的文件夹里：");
    case DataPlace::Portable:
        break;
    }
    // Portable, and any value outside the enum, falls through to the program-folder sentence.
    return QStringLiteral("所有资料都保存在程序所在的文件夹里：");
}

QStringList aboutLines(const DataPlace &place)
{
    // Exactly 14 entries, matching TextScroll::kLines so the scroll's line index always lands on
    // one; the two empty ones leave a gap before the text repeats.
    return {QStringLiteral("晴笺簿是一本放在电脑里的通讯簿，"),
            QStringLiteral("用文件夹和卡片记下人和事。"),
            QStringLiteral("卡片里的电话、网址、邮件、QQ、"),
            QStringLiteral("地址等项目会自动认出来，"),
            QStringLiteral("点一下就能打开网页、写邮件、"),
            QStringLiteral("打电话或者开始QQ聊天。"),
            QStringLiteral("文件夹可以加上密码，"),
            dataSentence(place.mode),
            place.folder,
            QStringLiteral("每一次修改都会立即保存，"),
            QStringLiteral("不用担心忘记存盘。"),
            QStringLiteral("感谢使用璇舸软件产品！"),
            QString(),
            QString()};
}

QString aboutNotice()
{
    return QStringLiteral("本软件供个人免费使用。资料只保存在你自己的电脑上，"
                          "除非你自己提交出错报告，程序不会把任何资料发送出去。请经常备份你的资料文件。");
}

QString aboutMakerName() { return QStringLiteral("璇舸软件工作室"); }

int FrameAnimation::tick()
{
    // Phases 0 to 2 draw 0..23 forward; phase 3 returns -1 for 24 ticks while frame climbs to 24;
    // phase 4 draws 24 down to 0; phases 5 and 6 draw 23..0; phase 7 pauses 24 ticks, then phase 8
    // resets to phase 0, frame 0.
    const int drawn = (phase == 3 || phase == 7) ? -1 : frame;
    frame += phase < 4 ? 1 : -1;
    if (frame == 24) {
        frame = phase == 3 ? 24 : 0;
        ++phase;
    }
    if (frame == -1) {
        frame = 23;
        ++phase;
    }
    if (phase == 8) {
        phase = 0;
        frame = 0;
    }
    return drawn;
}

void TextScroll::tick()
{
    // Fifteen ticks per line: pixel runs 0..14, then line advances and wraps from 13 to 0.
    if (pixel == 14) {
        pixel = 0;
        line = line == 13 ? 0 : line + 1;
    } else {
        ++pixel;
    }
}

FrameAnimation &sharedFrameAnimation()
{
    static FrameAnimation a;
    return a;
}

TextScroll &sharedTextScroll()
{
    static TextScroll s;
    return s;
}

QString findSystemInfoTool(const QStringList &searchPath)
{
    static const QStringList tools = {QStringLiteral("gnome-system-monitor"), QStringLiteral("plasma-systemmonitor"),
                                      QStringLiteral("ksysguard"), QStringLiteral("mate-system-monitor"),
                                      QStringLiteral("xfce4-taskmanager"), QStringLiteral("lxtask"),
                                      QStringLiteral("hardinfo")};
    for (const QString &tool : tools) {
        // An empty search path means the system PATH.
        const QString found = QStandardPaths::findExecutable(tool, searchPath);
        if (!found.isEmpty())
            return found;
    }
    return QString();
}

} // namespace qjb::online

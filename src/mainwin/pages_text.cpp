/*
 * Supplies the fixed texts of the modify-menu help page, the start text of an empty top level and
 * the help page. Each function returns its text on every call; the caption list and the tips are
 * built once into function-local statics and handed out from there.
 */
#include "mainwin/pages_text.h"

namespace qjb {

QString modifyHelpHeader()
{
    return QStringLiteral("用鼠标右键弹出菜单来完成所有的修改操作。");
}

const QStringList &modifyHelpCaptions()
{
    // One caption per modify-menu entry, eleven in all; each opens with an up arrow because
    // modifyHelpCaptionPos places it just under the entry it describes.
    static const QStringList captions{
        QStringLiteral("↑在当前文件夹下创建一个新的文件夹"),
        QStringLiteral("↑在当前文件夹下创建一个新的文件"),
        QStringLiteral("↑重命名当前被选取的文件或文件夹"),
        QStringLiteral("↑删除被选取的文件或文件夹"),
        QStringLiteral("↑恢复刚被删除的，只能恢复一次"),
        QStringLiteral("↑修改当前选中的文件图标"),
        QStringLiteral("↑对当前选中的文件夹加[密码保护]或解除密码"),
        QStringLiteral("↑复制选中的到粘贴板，然后用[粘贴]完成复制"),
        QStringLiteral("↑移动选中的到粘贴板，然后用[粘贴]完成移动"),
        QStringLiteral("↑粘贴来自[复制]或[移动]选取的到当前文件夹里"),
        QStringLiteral("↑将当前选中的文件设为主页，这将会在刚开启本软件时，会打开此文件。"),
    };
    return captions;
}

QString startText(const QString &databaseFile)
{
    // Lines joined with single line breaks; the data file's path ends the sixth line, so the
    // caller's native-separator path shows as given.
    return QStringList{
        QStringLiteral("开始使用晴笺簿"),
        QStringLiteral("· 在右边的列表里点鼠标右键，从弹出的修改菜单新建文件夹或文件（卡片）；"
                       "也可以按 Ctrl+Shift+N 新建文件夹，Ctrl+N 新建文件。"),
        QStringLiteral("· 右键菜单还能重命名、删除、加锁、复制、移动、粘贴、打印和输出。"),
        QStringLiteral("· 卡片里写上“电话:”“网址:”“邮件:”等项目，点一下就能打开。"),
        QStringLiteral("· 常用键：回车打开，Backspace 上一级，F2 重命名，Del 删除，Ctrl+F 搜索。"),
        QStringLiteral("· 资料保存在：") + databaseFile,
        QStringLiteral("有了第一个文件夹或文件，这段说明就不再显示；“帮助”页里随时可以再看。"),
    }
        .join(u'\n');
}

QString shortStartText(const QString &databaseFile)
{
    // The same opening line, path line and pointer to the help page as the long text, in four
    // lines instead of seven.
    return QStringList{QStringLiteral("开始使用晴笺簿"),
                       QStringLiteral("在右边的列表里点鼠标右键，新建文件夹或文件（卡片）。"),
                       QStringLiteral("资料保存在：") + databaseFile, QStringLiteral("更多的说明在“帮助”页里。")}
        .join(u'\n');
}

QString helpTitle()
{
    return QStringLiteral("帮助");
}

QString helpText()
{
    static const QStringList tips{
        QStringLiteral("1、点击璇舸图案，显示关于窗口"),
        QStringLiteral("2、内容区点击名称，就能直接更名"),
        QStringLiteral("3、编辑内容时，按“Esc”键，出现菜单，点菜单的项，将其名称自动填入编辑中。"),
        QStringLiteral("4、内容区点击“>”与按“Esc”键相同"),
        QStringLiteral("5、内容区点击名称的“>”，开启文本方式编辑。"),
        QStringLiteral("6、资源区用Ctrl+鼠标点取，自定多重选取；Shift+鼠标点取，连续多重选取。"),
        QStringLiteral("7、文件长度最好不要超过2000字节，否则可能在[搜索]时会出错。"),
        QStringLiteral("8、资源区用鼠标右键弹出菜单来完成所有的修改操作。"),
        QStringLiteral("9、键盘操作：资源区回车打开，Backspace或Alt+↑到上一级，Alt+←返回上次，F2重命名，Del删除，"
                       "Ctrl+Z恢复删除，Ctrl+C复制，Ctrl+X移动，Ctrl+V粘贴，Ctrl+N新建文件，Ctrl+Shift+N新建文件夹，Ctrl+P打印，"
                       "F5刷新，菜单键或Shift+F10弹出修改菜单；Ctrl+F到搜索框，Ctrl+L到地址，Ctrl+Q关闭，Tab换区；"
                       "内容区↑↓选行，回车或F2编辑，Ctrl+E文本方式编辑。"),
    };
    // Tips are joined with an empty line between them, so the help page shows them as separate
    // paragraphs.
    return tips.join(QStringLiteral("\n\n"));
}

} // namespace qjb

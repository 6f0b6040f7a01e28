// Writes a few small containers made by the writers, as the fuzzer's seed corpus.
#include "legacy/file.h"
#include "platform/ui.h"

#include <QDir>
#include <QString>

// Each seed is written into the folder named by the first argument, which is made first if
// missing; with no argument the exit status is 2.
int main(int argc, char **argv)
{
    if (argc < 2)
        return 2;
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    dir.mkpath(QStringLiteral("."));
    // make removes any earlier file of the name so that 打开文件 starts from nothing, reports false
    // when that open returns 0, and closes the file once fill has run.
    auto make = [&](const QString &name, auto fill) {
        QFile::remove(dir.filePath(name));
        qjb::File f;
        if (f.打开文件(dir.filePath(name)) == 0)
            return false;
        fill(f);
        f.关闭文件();
        return true;
    };
    bool ok = make(QStringLiteral("empty.TX4"), [](qjb::File &) {});
    ok &= make(QStringLiteral("tree.TX4"), [](qjb::File &f) {
        f.保存(QStringLiteral("¤01朋友\\¤07电话"), QStringLiteral("电话:123"));
        f.保存(QStringLiteral("¤01朋友\\客户"), QStringLiteral("文件图标号：30\r\n地址：北京"));
        f.新建目录(QStringLiteral("a\\b\\c"));
        f.保存(QStringLiteral("~~~~~~~~~~密码~~~~~~~~~~"), QStringLiteral("pw"));
    });
    // Five saves followed by 移动, 复制 and 恢复 give a seed that holds more than a plain tree of cards.
    ok &= make(QStringLiteral("journal.TX4"), [](qjb::File &f) {
        for (int i = 0; i < 5; ++i)
            f.保存(QStringLiteral("d\\i%1").arg(i), QStringLiteral("text %1").arg(i));
        f.移动(QStringLiteral("d\\i1"), QString());
        f.复制(QStringLiteral("d"), QStringLiteral("d"));
        f.恢复();
    });
    // A seed that could not be opened makes the exit status 1.
    return ok ? 0 : 1;
}

// Opens arbitrary bytes as a container and walks and changes it: nothing may crash, hang
// or touch bytes outside the file.
#include "legacy/file.h"
#include "platform/ui.h"

#include <QFile>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <unistd.h>

namespace
{

class SilentUi : public qjb::UserInterface
{
  public:
    int messageBox(const QString &, int, const QString &) override { return qjb::vbOK; }
    void errorReport(const QString &, const QString &, const QString &, const QString &) override {}
    QString passwordPrompt(const QString &, const QString &, const QString &) override { return QString(); }
};

QString scratchPath()
{
    static const QString p = QStringLiteral("/tmp/qjb_fuzz_%1.TX4").arg(getpid());
    return p;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static SilentUi ui;
    qjb::setUserInterface(&ui);
    {
        QFile f(scratchPath());
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    QStringList names, texts;
    qjb::Tx4Folder tree;
    {
        // Opened read-only, the writers are refused and the bytes stay exactly as given.
        qjb::File reader;
        if (reader.打开文件只读(scratchPath()) != 0) {
            reader.读取全树(tree);
            reader.保存(QStringLiteral("x\\y"), QStringLiteral("z"));
            reader.恢复();
            reader.关闭文件();
            QFile f(scratchPath());
            if (!f.open(QIODevice::ReadOnly) ||
                f.readAll() != QByteArray(reinterpret_cast<const char *>(data), qint64(size)))
                std::abort();
        }
    }
    qjb::File file;
    if (file.打开文件(scratchPath()) == 0)
        return 0;
    file.读取全树(tree);
    file.读取目录(QString(), names);
    if (!names.isEmpty()) {
        const QString first = names.first();
        file.读取项目(first, texts);
        file.读取全部(first, names, texts);
        file.查找(QString(), QStringLiteral("a"), texts, QString(), false, false);
        file.复制(first, QString());
        file.移动(first, QString());
        file.排序(first, 1);
    }
    file.保存(QStringLiteral("x\\y"), QStringLiteral("z"));
    file.删除(QStringLiteral("x"));
    file.恢复();
    file.重做();
    file.读取全树(tree);
    // Compaction copies whatever is reachable into a fresh file, which must open and read.
    file.优化();
    if (file.打开文件(scratchPath()) != 0)
        file.读取全树(tree);
    file.关闭文件();
    return 0;
}

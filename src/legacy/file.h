#pragma once
// The File control: owns one open version-4 container and offers its operations.
// Results follow the container's conventions: "" for success, a short reason otherwise.

#include "legacy/tx4format.h"
#include "platform/disk_space.h"
#include "platform/file_times.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

class QFile;

namespace qjb
{

// A whole container tree read in one pass (for the upgrade).
struct Tx4Folder {
    QString name;
    QVector<Tx4Folder> folders;
    QStringList itemNames;
    QStringList itemTexts;
    // Text that could not be decoded whole (read with "?" in its place): this folder's own
    // name, and per item its name or text.
    bool nameUndecodable = false;
    QVector<bool> itemUndecodable;
};

class File
{
  public:
    File();
    ~File();
    File(const File &) = delete;
    File &operator=(const File &) = delete;

    // Opening, closing, paths
    qint16 打开文件(const QString &文件名);
    // Opens an existing container for reading only (it may lie on read-only media); the
    // writers then fail with their error box and change nothing.
    qint16 打开文件只读(const QString &文件名);
    bool 只读() const { return m_readOnly; }
    void 关闭文件();
    QString 取已打开的文件名() const { return 名称; }
    qint16 取已打开的文件号() const { return 文件号; }
    static QString 取文件名(const QString &带路径文件);
    static QString 取文件路径(const QString &带路径文件);

    // Listing and reading
    QString 读取目录(const QString &目录, QStringList &目录名);
    QString 读取项目(const QString &目录, QStringList &项目名);
    qint32 文件个数();
    QString 读取(const QString &项目);
    QString 读取二进制(const QString &文件, QByteArray &内容);
    void 读取批量(const QString &目录, const QStringList &文件列表, QStringList &内容列表);
    QString 读取全部(const QString &目录, QStringList &文件列表, QStringList &内容列表);
    int 查找(const QString &路径, const QString &查找内容, QStringList &找到, const QString &题目, bool 只查名称,
             bool 中断);
    int 音首查找(const QString &路径, const QString &查找内容, QStringList &找到, const QString &题目, bool 只查名称,
                 bool 中断);
    int 拼音首字母查找(int 搜索起点, const QString &受搜字符, const QString &搜索字符);

    // Disk and file times
    static double 磁盘剩余空间(const QString &DrivePath) { return diskFreeBytes(DrivePath); }
    static double 磁盘空间(const QString &DrivePath) { return diskTotalBytes(DrivePath); }
    static int 读文件时间(const QString &文件名, QString &创建时间, QString &访问时间, QString &修改时间)
    {
        return readFileTimes(文件名, 创建时间, 访问时间, 修改时间);
    }
    static int 设置文件时间(const QString &文件名, const QString &创建时间, const QString &访问时间,
                            const QString &修改时间)
    {
        return setFileTimes(文件名, 创建时间, 访问时间, 修改时间);
    }

    // Writing
    QString 新建目录(const QString &新目录);
    QString 保存(const QString &项目, const QString &内容);
    QString 保存二进制(const QString &文件, const QByteArray &内容);
    QString 保存全部(const QString &目录, const QStringList &文件列表, const QStringList &内容列表);
    QString 保存批量(const QString &目录, const QStringList &文件列表, const QStringList &内容列表);
    QString 删除(const QString &项目);
    QString 删除多个(const QString &目录, const QStringList &项目);
    QString 更名(const QString &项目, const QString &新名);
    void 移动(const QString &文件, const QString &目的路径);
    void 移动多个(const QString &目录, const QStringList &项目, const QString &目的路径);
    void 复制(const QString &文件, const QString &目的路径);
    void 复制多个(const QString &目录, const QStringList &项目, const QString &目的路径);
    void 传输(const QString &输出目录, const QStringList &输出项目, qint16 目的文件号, const QString &目的目录);
    QString 交换位置(const QString &项目, const QString &名1, const QString &名2);
    void 排序(const QString &目录, qint32 方式);

    // Undo journal, password, compaction
    void 允许创建恢复(bool 允许恢复_m);
    qint16 恢复();
    qint16 重做();
    void 修改密码();
    void 优化();

    qint32 文件长度() const { return m_文件长度; }
    bool 允许恢复() const { return m_允许恢复; }

    // The whole tree below the root, folders before items as the listings give them.
    // "" on success; a damaged container (bad pointer, size or a cycle) gives a reason and no box.
    QString 读取全树(Tx4Folder &root);

    // The collision rule for names copied or moved into a folder.
    static QString 避免重名(QString name, const QStringList &existing);
    // The order a sorted list box gives its texts.
    static bool listBoxLess(const QString &a, const QString &b);

    // The standard error box for an operation's label; the file name defaults to the open one.
    void 显示错误信息(const QString &label, const QString &detail, const QString &fileName = QString()) const;

    // Creates an empty container (创建文件); false after the error box.
    static bool 创建文件(const QString &path);

  private:
    struct Located;
    struct Walk;

    // Raw access; a failure or anything outside the file throws.
    QFile &open() const;
    QByteArray readAt(qint64 pos, qint64 n) const;
    qint32 readLongAt(qint64 pos) const;
    void writeAt(qint64 pos, const QByteArray &bytes);
    void writeLongAt(qint64 pos, qint32 v) { writeAt(pos, tx4::longBytes(v)); }
    qint32 rootPos() const;
    tx4::Table readBlock(qint64 pos, bool *empty = nullptr, QVector<int> *badNames = nullptr) const;
    qint64 appendBytes(const QByteArray &bytes);
    qint64 appendBlock(const tx4::Table &table);
    QString decodeItem(const tx4::Entry &e, bool *undecodable = nullptr) const;
    bool validPointerField(qint64 q) const;
    void syncCursor();
    void flush();
    // Runs a writer's body; a failure gives the error box and, for a QString body, the reason.
    template <class Body> auto guarded(const QString &label, Body &&body) -> decltype(body());
    void closeHandle();
    qint16 openContainer(const QString &文件名, bool readOnly);

    QString walkToList(const QString &path, tx4::Table &table, bool &skip);
    // Names of the folder's entries that pass `wanted`; the reason text on failure.
    QString listEntries(const QString &label, const QString &目录, QStringList &out,
                        bool (*wanted)(const tx4::Entry &));
    QString 定位(const QString &path, Located &loc, bool showBox = true);
    bool locateFolder(const QString &path, Located &loc, tx4::Table &table, bool *emptyBlock = nullptr);
    void 创建恢复(qint64 q, bool continueGroup = false);
    void publish(Walk &w, const tx4::Table &table, bool continueGroup = false);
    QString createFolder(Walk &w, const QString &name);
    QString walkCreate(Walk &w, const QStringList &folders);
    // Steps the walk into the folder entry idx; "" or the reason it is not a folder to enter.
    QString enterFolder(Walk &w, int idx, const QString &notAFolder);
    QString saveItem(const QString &path, const QByteArray &data);
    QString saveMany(const QString &folder, const QStringList &names, const QStringList &texts, bool batch);
    void moveEntries(const QString &folder, const QStringList &names, const QString &target, bool single);
    qint32 copyFolder(const File &from, qint64 blockPos, QSet<qint64> &visited, int depth, qint64 &newPos);
    qint32 copyEntries(const File &from, tx4::Table &entries, QSet<qint64> &visited, int depth);
    void rewriteBlock(qint64 pos, const tx4::Table &table);
    int search(const QString &path, QStringList &found, bool namesOnly,
               const std::function<int(int, const QString &)> &match);
    void searchFolder(qint64 blockPos, const QString &prefix, QStringList &found, int &count, bool namesOnly,
                      const std::function<int(int, const QString &)> &match, QSet<qint64> &visited, int depth);
    void readTreeFolder(qint64 blockPos, Tx4Folder &folder, QSet<qint64> &visited, int depth);
    void reportTextIssues(const tx4::TextIssues &issues) const;

    QString 名称;
    qint16 文件号 = 0;
    qint32 m_文件长度 = 0;
    bool m_允许恢复 = true;
    bool m_readOnly = false;
    qint64 m_size = 0;            // bytes in the file; every read is checked against it
    mutable bool m_quiet = false; // the whole-tree read reports undecodable text per entry instead
};

} // namespace qjb

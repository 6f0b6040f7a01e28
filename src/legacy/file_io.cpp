// The File control's raw access: the process-wide file numbers, opening and closing,
// positioned reads and writes checked against the file, and the error boxes.
#include "legacy/file_internal.h"

#include "platform/ui.h"

#include <QFileInfo>

#include <algorithm>
#include <limits>
#include <map>
#include <memory>

namespace qjb
{

using namespace filedetail;

namespace
{

// File numbers are shared by the whole process, as the container operations expect.
std::map<qint16, std::unique_ptr<QFile>> &openFiles()
{
    // Owns the QFile objects by file number; erasing an entry destroys its QFile, which closes it.
    static std::map<qint16, std::unique_ptr<QFile>> files;
    return files;
}

qint16 freeFileNumber()
{
    // Takes the lowest number from 1 upward that is not in the map; 0 means every number is taken,
    // and openContainer treats it as a failed open.
    for (int i = 1; i < 32767; ++i)
        if (!openFiles().contains(qint16(i)))
            return qint16(i);
    return 0;
}

} // namespace

QFile *filedetail::openFile(qint16 no)
{
    const auto it = openFiles().find(no);
    return it == openFiles().end() ? nullptr : it->second.get();
}

File::File() = default;

File::~File()
{
    if (!名称.isEmpty())
        关闭文件();
}

QFile &File::open() const
{
    // Both a name and a registered number are needed; the Failure thrown otherwise is caught by
    // the calling operation's handler and shown as a message.
    QFile *f = 名称.isEmpty() ? nullptr : openFile(文件号);
    if (!f)
        throw Failure{QStringLiteral("文件未打开")};
    return *f;
}

// Positions are 1-based, so pos 1 is the first byte. The range is checked against m_size: pos 1297
// with n 8 and m_size 1300 fails, because 1296 + 8 > 1300.
QByteArray File::readAt(qint64 pos, qint64 n) const
{
    QFile &f = open();
    if (pos < 1 || n < 0 || pos - 1 + n > m_size)
        throw Failure{kDamaged};
    if (!f.seek(pos - 1))
        throw Failure{f.errorString()};
    QByteArray b = f.read(n);
    // A short read with no device error is taken as data that runs past the end.
    if (b.size() != n)
        throw Failure{f.errorString().isEmpty() ? kDamaged : f.errorString()};
    return b;
}

qint32 File::readLongAt(qint64 pos) const
{
    return tx4::readLong(readAt(pos, 4).constData());
}

void File::writeAt(qint64 pos, const QByteArray &bytes)
{
    QFile &f = open();
    if (m_readOnly)
        throw Failure{kReadOnly};
    // Writes that would end past the qint32 range are refused, since block and item pointers are
    // stored as 32-bit longs.
    if (pos < 1 || pos - 1 + bytes.size() > std::numeric_limits<qint32>::max())
        throw Failure{QStringLiteral("文件太大")};
    if (!f.seek(pos - 1) || f.write(bytes) != bytes.size())
        throw Failure{f.errorString()};
    // m_size only grows, and only after the whole write succeeded, so the checks in readAt cover
    // every byte now in the file.
    m_size = std::max(m_size, pos - 1 + bytes.size());
}

qint32 File::rootPos() const
{
    qint32 p = readLongAt(tx4::kRootPointerPos);
    // A zero root pointer means the root block is still at kFirstRootPos.
    return p == 0 ? qint32(tx4::kFirstRootPos) : p;
}

Table File::readBlock(qint64 pos, bool *empty, QVector<int> *badNames) const
{
    // A block is a 4-byte length followed by that many bytes of encoded table; a length of 0 is an
    // empty folder and gives an empty table without reading further.
    const qint32 len = readLongAt(pos);
    if (len < 0)
        throw Failure{kDamaged};
    if (empty)
        *empty = len == 0;
    if (len == 0)
        return {};
    const QByteArray data = readAt(pos + 4, len);
    Table t;
    tx4::TextIssues issues;
    if (!tx4::decodeTable(data.constData(), data.size(), t, &issues, badNames))
        throw Failure{kDamaged};
    reportTextIssues(issues);
    return t;
}

qint64 File::appendBytes(const QByteArray &bytes)
{
    // Appends at the logical end m_文件长度, not at m_size: with a length of 1300, 8 bytes go to
    // position 1301 and the length becomes 1308.
    const qint64 pos = qint64(m_文件长度) + 1;
    writeAt(pos, bytes);
    m_文件长度 = qint32(pos - 1 + bytes.size());
    return pos;
}

qint64 File::appendBlock(const Table &table)
{
    // An empty table is stored as a lone zero length, which readBlock reads back as empty.
    if (table.isEmpty())
        return appendBytes(tx4::longBytes(0));
    QByteArray data;
    tx4::TextIssues issues;
    if (!tx4::encodeTable(table, data, &issues))
        throw NamesTooLong{};
    reportTextIssues(issues);
    return appendBytes(tx4::longBytes(qint32(data.size())) + data);
}

QString File::decodeItem(const Entry &e, bool *undecodable) const
{
    if (e.length < 1)
        return QString();
    const QByteArray b = readAt(e.pointer, e.length);
    tx4::TextIssues issues;
    QString s = tx4::decodeText(b, &issues);
    reportTextIssues(issues);
    if (undecodable)
        *undecodable = issues.undecodable;
    return s;
}

void File::显示错误信息(const QString &label, const QString &detail, const QString &fileName) const
{
    const QString name = 取文件名(fileName.isEmpty() ? 名称 : fileName);
    MsgBox(label + QStringLiteral("时发生出错") + CRLF + CRLF + QStringLiteral("文件名：《") + name +
               QStringLiteral("》") + CRLF + CRLF + detail,
           vbCritical, QStringLiteral("错误信息"));
}

void File::reportTextIssues(const tx4::TextIssues &issues) const
{
    // m_quiet silences both boxes; the full-tree read uses the undecodable flags instead.
    if (m_quiet)
        return;
    if (issues.undecodable)
        显示错误信息(QStringLiteral("文本逆转换"), QStringLiteral("无法识别的文字编码"));
    if (issues.unencodable)
        MsgBox(QStringLiteral("文本转换时出错：") + CRLF + CRLF + QStringLiteral("有字符不能用此编码保存"), vbCritical,
               QStringLiteral("系统错误"));
}

bool File::创建文件(const QString &path)
{
    QFile f(path);
    const QByteArray bytes = tx4::newContainer();
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size() || !f.flush()) {
        MsgBox(QStringLiteral("创建文件出错：") + CRLF + CRLF + path + CRLF + CRLF + f.errorString(), vbCritical,
               QStringLiteral("系统错误"));
        return false;
    }
    return true;
}

qint16 File::打开文件(const QString &文件名)
{
    return openContainer(文件名, false);
}

qint16 File::打开文件只读(const QString &文件名)
{
    return openContainer(文件名, true);
}

qint16 File::openContainer(const QString &文件名, bool readOnly)
{
    // Any file the control already holds is closed first, so a failed open leaves the control with
    // none.
    if (!名称.isEmpty())
        关闭文件();
    if (!QFileInfo::exists(文件名)) {
        // Reading never creates a file.
        if (readOnly) {
            显示错误信息(QStringLiteral("打开文件"), QStringLiteral("文件不存在"), 文件名);
            return 0;
        }
        if (!创建文件(文件名))
            return 0;
    }
    const qint16 no = freeFileNumber();
    auto f = std::make_unique<QFile>(文件名);
    if (no == 0 || !f->open(readOnly ? QIODevice::ReadOnly : QIODevice::ReadWrite)) {
        MsgBox(QStringLiteral("打开文件时发生出错") + CRLF + CRLF + QStringLiteral("文件名：《") + 取文件名(文件名) +
                   QStringLiteral("》") + CRLF + CRLF + QStringLiteral("访问被拒绝，此文件被其它软件打开或锁定。"),
               vbCritical, QStringLiteral("错误信息"));
        return 0;
    }
    // On each failure below, f is dropped unregistered, which closes it, and 名称 stays empty.
    const QByteArray head = f->read(tx4::kMagicSize);
    if (head != tx4::magic()) {
        显示错误信息(QStringLiteral("打开文件"), QStringLiteral("不是璇舸文件格式"), 文件名);
        return 0;
    }
    if (f->size() > std::numeric_limits<qint32>::max()) {
        显示错误信息(QStringLiteral("打开文件"), QStringLiteral("文件太大"), 文件名);
        return 0;
    }
    m_size = f->size();
    // Registration and the fields are set only after every check passed; m_文件长度 starts at the real
    // size, so appends go to the end.
    openFiles()[no] = std::move(f);
    文件号 = no;
    m_文件长度 = qint32(m_size);
    m_readOnly = readOnly;
    名称 = 文件名;
    return no;
}

void File::closeHandle()
{
    // Drops the QFile but keeps 名称; 关闭文件 clears both.
    if (文件号 > 0)
        openFiles().erase(文件号);
}

void File::关闭文件()
{
    if (文件号 > 0) {
        closeHandle();
        名称.clear();
    }
}

QString File::取文件名(const QString &带路径文件)
{
    // Splits at whichever of backslash or slash comes last: "a\b/c.txt" gives the name "c.txt" and
    // the path "a\b/", with the separator kept.
    const qsizetype i = std::max(带路径文件.lastIndexOf(u'\\'), 带路径文件.lastIndexOf(u'/'));
    return i < 0 ? 带路径文件 : 带路径文件.mid(i + 1);
}

QString File::取文件路径(const QString &带路径文件)
{
    const qsizetype i = std::max(带路径文件.lastIndexOf(u'\\'), 带路径文件.lastIndexOf(u'/'));
    return i < 0 ? QString() : 带路径文件.left(i + 1);
}

void File::syncCursor()
{
    // Moves the append position up to m_size and never back, so later appends start after bytes
    // already written past the old logical end.
    m_文件长度 = qint32(std::max<qint64>(m_文件长度, m_size));
}

void File::flush()
{
    // The last pointer write of an operation would otherwise wait in the buffer until close.
    QFile *f = 名称.isEmpty() || m_readOnly ? nullptr : openFile(文件号);
    // Nothing is flushed for a closed or read-only control; a failed flush throws like a failed
    // write.
    if (f && !f->flush())
        throw Failure{f->errorString()};
}

} // namespace qjb

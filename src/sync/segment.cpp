/*
 * Turns segments into file bytes and back, and names their files in the shared folder. encode
 * writes a magic line, then one compact JSON header object (device, sequence, snapshot start, seen
 * vector), then one JSON array per op, then a last '#sha256 ' line that hashes everything before
 * it. decode checks the magic, the final newline and that hash before it parses line by line.
 * writeAtomically puts bytes in place through a temporary file, fsync, rename and a fsync of the
 * folder.
 */
#include "sync/segment.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <fcntl.h>
#include <unistd.h>

namespace qjbsync
{

namespace
{
const QByteArray kMagic = QByteArrayLiteral("QJBSYNC 1\n");
const QByteArray kSumTag = QByteArrayLiteral("#sha256 ");

// Opens the path read-only just to fsync it; it is used on a folder so a rename inside it is made
// durable. Returns false when the open or the sync fails.
bool syncPath(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}
} // namespace

QByteArray encode(const Segment &s)
{
    QJsonObject seen;
    for (auto it = s.seen.begin(); it != s.seen.end(); ++it)
        seen.insert(it.key(), it.value());
    QByteArray out = kMagic;
    // n and f go as decimal strings rather than JSON numbers, so 64-bit values are not passed
    // through doubles.
    out += QJsonDocument(QJsonObject{{QStringLiteral("d"), s.device},
                                     {QStringLiteral("n"), QString::number(s.seq)},
                                     {QStringLiteral("f"), QString::number(s.from)},
                                     {QStringLiteral("v"), seen}})
               .toJson(QJsonDocument::Compact);
    out += '\n';
    for (const Op &op : s.ops) {
        // A null op writes JSON null in the value slot. b is appended as a fifth element only when
        // it is non-empty, and decode reads a missing fifth element as empty.
        QJsonArray a{op.t, op.g, op.f, op.null ? QJsonValue() : QJsonValue(op.v)};
        if (!op.b.isEmpty())
            a.append(op.b);
        out += QJsonDocument(a).toJson(QJsonDocument::Compact);
        out += '\n';
    }
    // The hash covers the magic, the header and every op line, so a truncated or partly copied
    // file fails decode.
    out += kSumTag + QCryptographicHash::hash(out, QCryptographicHash::Sha256).toHex() + '\n';
    return out;
}

std::optional<Segment> decode(const QByteArray &bytes)
{
    if (!bytes.startsWith(kMagic) || !bytes.endsWith('\n'))
        return std::nullopt;
    // Finds the start of the last line by searching backwards from just before the final newline.
    // For 'A\nB\n#sha256 h\n' the search finds the newline after 'B', and +1 points at '#'. No
    // earlier newline gives -1 and so sumAt 0, which is rejected.
    const qsizetype sumAt = bytes.lastIndexOf('\n', bytes.size() - 2) + 1;
    if (sumAt <= 0 || bytes.mid(sumAt, kSumTag.size()) != kSumTag)
        return std::nullopt;
    const QByteArray body = bytes.left(sumAt);
    // The hex digest lies between the tag and the final newline.
    const QByteArray sum = bytes.mid(sumAt + kSumTag.size(), bytes.size() - 1 - sumAt - kSumTag.size());
    if (QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex() != sum)
        return std::nullopt;
    Segment s;
    qsizetype at = kMagic.size();
    bool head = true;
    while (at < body.size()) {
        // body ends with the newline before the checksum line, so every line in it has an end.
        const qsizetype end = body.indexOf('\n', at);
        const QByteArray line = body.mid(at, end - at);
        at = end + 1;
        // A line that is not JSON gives a null document. In the header that leaves device empty
        // and is rejected; as an op it gives an empty array that fails the size check.
        const QJsonDocument doc = QJsonDocument::fromJson(line);
        if (head) {
            const QJsonObject o = doc.object();
            s.device = o.value(QStringLiteral("d")).toString();
            bool ok = false;
            s.seq = o.value(QStringLiteral("n")).toString().toLongLong(&ok);
            // Only n is checked for parsing. A bad or missing f reads as 0, which means a single
            // segment.
            s.from = o.value(QStringLiteral("f")).toString().toLongLong();
            const QJsonObject seen = o.value(QStringLiteral("v")).toObject();
            for (auto it = seen.begin(); it != seen.end(); ++it)
                s.seen.insert(it.key(), it.value().toString());
            if (!ok || s.device.isEmpty())
                return std::nullopt;
            head = false;
            continue;
        }
        const QJsonArray a = doc.array();
        if (a.size() < 4)
            return std::nullopt;
        Op op;
        op.t = a[0].toString();
        op.g = a[1].toString();
        op.f = a[2].toString();
        // null comes from the JSON type, so an empty string and an absent value stay distinct.
        op.null = a[3].isNull();
        op.v = a[3].toString();
        op.b = a.size() > 4 ? a[4].toString() : QString();
        s.ops.push_back(std::move(op));
    }
    // A file with a valid magic line and checksum but no header line is rejected.
    if (head)
        return std::nullopt;
    return s;
}

QString deviceDir(const QString &folder, const QString &device)
{
    return QDir(folder).filePath(QStringLiteral("qjbsync/") + device);
}

QString segmentPath(const QString &folder, const QString &device, qint64 seq)
{
    // Ten zero-padded digits make the names sort in sequence order. For example, seq 42 gives
    // 0000000042.log.
    return deviceDir(folder, device) + QStringLiteral("/%1.log").arg(seq, 10, 10, QLatin1Char('0'));
}

QString snapshotPath(const QString &folder, const QString &device, qint64 seq)
{
    return deviceDir(folder, device) + QStringLiteral("/snapshot-%1.log").arg(seq, 10, 10, QLatin1Char('0'));
}

qint64 latestSnapshot(const QString &folder, const QString &device)
{
    qint64 newest = 0;
    for (const QString &name : QDir(deviceDir(folder, device)).entryList({QStringLiteral("snapshot-*.log")}, QDir::Files))
        newest = qMax(newest, QStringView(name).mid(9, name.size() - 13).toLongLong());
    return newest;
}

QString statePath(const QString &folder, const QString &device)
{
    return deviceDir(folder, device) + QStringLiteral("/state.json");
}

bool writeAtomically(const QString &path, const QByteArray &data, QString *error)
{
    const QFileInfo fi(path);
    if (!QDir().mkpath(fi.absolutePath())) {
        *error = QStringLiteral("不能建立文件夹 %1").arg(fi.absolutePath());
        return false;
    }
    // A name no reader takes: readers list only *.log.
    const QString tmp = fi.absolutePath() + QStringLiteral("/.") + fi.fileName() +
                        QStringLiteral(".%1.tmp").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    QFile f(tmp);
    // Any failure (open, short write, flush or fsync) removes the temporary file and reports the
    // error, so a partial file is never renamed into place.
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size() || !f.flush() || ::fsync(f.handle()) != 0) {
        *error = QStringLiteral("不能写入 %1：%2").arg(tmp, f.errorString());
        f.close();
        QFile::remove(tmp);
        return false;
    }
    f.close();
    // POSIX rename replaces a file already at path in a single step.
    if (::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(path).constData()) != 0) {
        *error = QStringLiteral("不能改名为 %1").arg(path);
        QFile::remove(tmp);
        return false;
    }
    // The folder is synced so that the rename itself is durable. Its result does not change the
    // return value, because the file is already in place.
    syncPath(fi.absolutePath());
    return true;
}

} // namespace qjbsync

/*
 * Emulates a registry over a JSON file of keys and values, routing a few well-known paths to
 * desktop answers instead. Every public call first splits its path into a Key. readValue() and
 * writeValue() try the desktop first: the default value of .htm/.html and of shell\open\command
 * keys under HKEY_CLASSES_ROOT, and the Run key as autostart entries. Everything else goes through
 * load(), which reads the whole file, and modify(), which edits the loaded object and saves it
 * with QSaveFile. A call that stops before reaching a result, such as one with a malformed path,
 * leaves the previous g_status.
 */
#include "platform/registry.h"

#include "platform/cp936.h"
#include "platform/registry_desktop.h"
#include "platform/ui.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace 读写注册表 {

namespace {

// Shared by every call and read through 最后状态(); check it right after the call it belongs to.
long g_status = 成功;

// The registry's type numbers, stored in each value's "type" field.
enum ValueType { REG_SZ = 1, REG_BINARY = 3, REG_DWORD = 4 };

const QStringList &rootNames()
{
    // Order matters: a root's index here equals its handle minus HKEY_CLASSES_ROOT, which 根键句柄()
    // and splitKey() both rely on.
    static const QStringList names{
        QStringLiteral("HKEY_CLASSES_ROOT"),  QStringLiteral("HKEY_CURRENT_USER"),
        QStringLiteral("HKEY_LOCAL_MACHINE"), QStringLiteral("HKEY_USERS"),
        QStringLiteral("HKEY_PERFORMANCE_DATA"), QStringLiteral("HKEY_CURRENT_CONFIG"),
        QStringLiteral("HKEY_DYN_DATA")};
    return names;
}

// A path taken apart: root handle, subkey, and the key's name in the store.
struct Key {
    std::uint32_t root = 0;
    QString sub;
    QString id;   // case-folded, the store's index
    QString name; // as written, kept for the reader of the file
};

// E.g. "HKEY_CURRENT_USER\Software\App" gives root 0x80000001, sub "Software\App", that same path
// as name, and id "hkey_current_user\software\app". A bare "HKEY_USERS" gives an empty sub.
std::optional<Key> splitKey(const QString &path)
{
    Key k;
    k.sub = path;
    k.root = 分解注册表路径(k.sub);
    if (!k.root)
        return std::nullopt;
    // 分解注册表路径() only returns handles taken from rootNames(), so this index is always in range.
    k.name = rootNames().at(int(k.root - HKEY_CLASSES_ROOT));
    if (!k.sub.isEmpty())
        k.name += u'\\' + k.sub;
    k.id = k.name.toCaseFolded();
    return k;
}

bool isRunKey(const Key &k)
{
    static const QString run = QStringLiteral("software\\microsoft\\windows\\currentversion\\run");
    // Both roots lead to the same autostart files, because those files depend on the value name
    // alone.
    return (k.root == HKEY_LOCAL_MACHINE || k.root == HKEY_CURRENT_USER) && k.sub.toCaseFolded() == run;
}

// What the desktop answers instead of the store: the default browser for .htm and the open
// command of a desktop entry. nullopt when the key is not one of these or there is no answer.
std::optional<QString> desktopAnswer(const Key &k, const QString &valueName)
{
    // Only the unnamed default value is answered by the desktop; a named value under the same key
    // goes to the store.
    if (k.root != HKEY_CLASSES_ROOT || !valueName.isEmpty())
        return std::nullopt;
    const QString sub = k.sub.toCaseFolded();
    if (sub == QStringLiteral(".htm") || sub == QStringLiteral(".html")) {
        const QString id = qjb::desktop::defaultBrowser();
        return id.isEmpty() ? std::nullopt : std::optional<QString>(id);
    }
    static const QString tail = QStringLiteral("\\shell\\open\\command");
    // The id is cut from the unfolded sub, so it keeps its case:
    // "firefox.desktop\shell\open\command" asks for "firefox.desktop".
    if (sub.endsWith(tail))
        return qjb::desktop::openCommand(k.sub.left(k.sub.size() - tail.size()));
    return std::nullopt;
}

struct Value {
    int type = REG_SZ;
    QString text;    // REG_SZ
    QByteArray data; // other types

    // REG_SZ text becomes its code-page-936 bytes, so the numeric and binary readers accept a
    // value of any type.
    QByteArray bytes() const { return type == REG_SZ ? cp936::encode(text) : data; }
};

enum class Loaded { ok, unreadable, damaged };

// A missing file is not an error. keys stays empty, so reads find nothing and the first write
// creates the file.
Loaded load(QJsonObject &keys)
{
    QFile f(注册表文件());
    if (!f.exists())
        return Loaded::ok;
    if (!f.open(QIODevice::ReadOnly))
        return Loaded::unreadable;
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &err);
    // Anything other than an object holding a "keys" object counts as damaged. Callers then stop
    // without saving, so such a file is left as it is.
    if (err.error != QJsonParseError::NoError || !doc.isObject() || !doc.object().value(u"keys").isObject())
        return Loaded::damaged;
    keys = doc.object().value(u"keys").toObject();
    return Loaded::ok;
}

bool loadOrFail(QJsonObject &keys)
{
    switch (load(keys)) {
    case Loaded::ok:
        return true;
    case Loaded::unreadable:
        g_status = 拒绝存取;
        return false;
    case Loaded::damaged:
        g_status = 数据库已损坏;
        return false;
    }
    return false;
}

bool save(const QJsonObject &keys)
{
    const QString file = 注册表文件();
    if (!QDir().mkpath(QFileInfo(file).absolutePath()))
        return false;
    QSaveFile f(file);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    // Layout: {"keys": {folded key path: {"name", "values": {folded value name: {"name", "type",
    // "text" or hex "data"}}}}}.
    const QByteArray bytes = QJsonDocument(QJsonObject{{QStringLiteral("keys"), keys}}).toJson();
    // A short write discards the temporary file, leaving the old store untouched.
    if (f.write(bytes) != bytes.size()) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}

std::optional<Value> readValue(const QString &path, const QString &name)
{
    const auto k = splitKey(path);
    if (!k)
        return std::nullopt;
    // The desktop is asked before the Run key and the store, so these keys never come from the
    // file.
    if (const auto answer = desktopAnswer(*k, name)) {
        g_status = 成功;
        return Value{REG_SZ, *answer, {}};
    }
    if (isRunKey(*k)) {
        const auto command = qjb::desktop::readAutostart(name);
        g_status = command ? 成功 : 键名错误;
        return command ? std::optional<Value>(Value{REG_SZ, *command, {}}) : std::nullopt;
    }
    QJsonObject keys;
    if (!loadOrFail(keys))
        return std::nullopt;
    // Missing levels turn into empty objects, so an absent key and an absent value both end as
    // 键名错误.
    const QJsonObject v =
        keys.value(k->id).toObject().value(u"values").toObject().value(name.toCaseFolded()).toObject();
    if (v.isEmpty()) {
        g_status = 键名错误;
        return std::nullopt;
    }
    g_status = 成功;
    Value out;
    // A value without a type is taken as text; other types keep their bytes as hex.
    out.type = v.value(u"type").toInt(REG_SZ);
    if (out.type == REG_SZ)
        out.text = v.value(u"text").toString();
    else
        out.data = QByteArray::fromHex(v.value(u"data").toString().toLatin1());
    return out;
}

// Loads the store, lets change() edit it and writes it back; the key is created when
// create is set. change() returns false to leave the store as it was (it sets the status).
template <typename Change>
void modify(const Key &k, bool create, Change change)
{
    QJsonObject keys;
    if (!loadOrFail(keys))
        return;
    // Only a path below a root gets an entry. It is made before change() runs, so a write to a new
    // key finds it.
    if (create && !k.sub.isEmpty() && !keys.contains(k.id)) {
        QJsonObject key;
        key.insert(QStringLiteral("name"), k.name);
        key.insert(QStringLiteral("values"), QJsonObject());
        keys.insert(k.id, key);
    }
    // Returning false skips the save: the file stays as it was and the status set by change()
    // stands.
    if (!change(keys))
        return;
    // A change that goes through always rewrites the whole file, even when nothing in it differs.
    g_status = save(keys) ? 成功 : 写键出错;
}

void writeValue(const QString &path, const QString &name, const Value &value)
{
    const auto k = splitKey(path);
    if (!k)
        return;
    // Status 87 is the invalid-parameter code of 注册表错误说明(): numbers and binary data are refused
    // for the Run key.
    if (isRunKey(*k)) {
        // The Run key holds commands only: they become autostart entries.
        if (value.type != REG_SZ)
            g_status = 87;
        else
            g_status = qjb::desktop::writeAutostart(name, value.text) ? 成功 : 写键出错;
        return;
    }
    modify(*k, true, [&](QJsonObject &keys) {
        QJsonObject key = keys.value(k->id).toObject();
        QJsonObject values = key.value(u"values").toObject();
        // The value's name is kept as written beside its folded index, as the key keeps its
        // "name".
        QJsonObject v{{QStringLiteral("name"), name}, {QStringLiteral("type"), value.type}};
        if (value.type == REG_SZ)
            v.insert(QStringLiteral("text"), value.text);
        else
            v.insert(QStringLiteral("data"), QString::fromLatin1(value.data.toHex()));
        values.insert(name.toCaseFolded(), v);
        key.insert(QStringLiteral("values"), values);
        keys.insert(k->id, key);
        return true;
    });
}

} // namespace

std::uint32_t 根键句柄(const QString &rootName)
{
    const int i = rootNames().indexOf(rootName);
    // E.g. "HKEY_LOCAL_MACHINE" is index 2 and gives 0x80000002; "hkey_local_machine" is not found
    // and gives 0.
    return i < 0 ? 0 : HKEY_CLASSES_ROOT + std::uint32_t(i);
}

std::uint32_t 分解注册表路径(QString &path)
{
    // A path with an unknown root such as "HKEY_FOO" passes this check without a message and fails
    // only through handle 0.
    if (path.endsWith(u'\\') || !path.startsWith(QStringLiteral("HKEY_"))) {
        qjb::MsgBox(QStringLiteral("不正确的格式：\n\n") + path);
        return 0;
    }
    const int slash = path.indexOf(u'\\');
    const std::uint32_t root = 根键句柄(slash < 0 ? path : path.left(slash));
    // A bare root leaves path empty; otherwise path keeps everything after the first backslash.
    path = slash < 0 ? QString() : path.mid(slash + 1);
    return root;
}

QString 读注册表字符串(const QString &path, const QString &name)
{
    const auto v = readValue(path, name);
    if (!v)
        return QString();
    QString text;
    if (v->type == REG_SZ) {
        text = v->text;
        // Text stops at the first NUL, as a reader of C strings would see it.
        if (const int nul = text.indexOf(QChar(0)); nul >= 0)
            text.truncate(nul);
    } else {
        QByteArray b = v->data;
        if (const int nul = b.indexOf('\0'); nul >= 0)
            b.truncate(nul);
        text = cp936::decode(b);
    }
    // The reader's buffer holds 254 bytes and the terminating NUL.
    if (cp936::byteLength(text) > 254) {
        // E.g. 128 Chinese characters take 256 bytes, so the result is empty with 数据太多 even though
        // the value exists.
        g_status = 数据太多;
        return QString();
    }
    return text;
}

QString 读注册表数值(const QString &path, const QString &name)
{
    const auto v = readValue(path, name);
    if (!v)
        return QStringLiteral("错误");
    QByteArray b = v->bytes();
    if (b.size() > 4) {
        g_status = 数据太多;
        return QStringLiteral("错误");
    }
    // Shorter values are padded with zero bytes and read little-endian: bytes 01 02 give 513, FF
    // FF FF FF gives -1, and a REG_SZ "12" (bytes 31 32) gives 12849.
    b.append(QByteArray(4 - b.size(), '\0'));
    const auto *u = reinterpret_cast<const uchar *>(b.constData());
    const std::uint32_t n = u[0] | (u[1] << 8) | (u[2] << 16) | (std::uint32_t(u[3]) << 24);
    return QString::number(std::int32_t(n));
}

QString 读注册表二进制(const QString &path, const QString &name)
{
    const auto v = readValue(path, name);
    // Any type is accepted. A REG_SZ value returns its text after passing through code page 936
    // and back.
    return v ? cp936::decode(v->bytes()) : QStringLiteral("错误");
}

void 写注册表字符串(const QString &path, const QString &name, const QString &text)
{
    writeValue(path, name, Value{REG_SZ, text, {}});
}

void 写注册表数值(const QString &path, const QString &name, std::int32_t value)
{
    const auto n = std::uint32_t(value);
    // Little-endian, matching 读注册表数值(): 513 is stored as 01 02 00 00.
    const char b[4] = {char(n & 0xFF), char((n >> 8) & 0xFF), char((n >> 16) & 0xFF), char(n >> 24)};
    writeValue(path, name, Value{REG_DWORD, {}, QByteArray(b, 4)});
}

void 写注册表二进制(const QString &path, const QString &name, const QString &text)
{
    writeValue(path, name, Value{REG_BINARY, {}, cp936::encode(text)});
}

void 新建注册表键(const QString &path)
{
    const auto k = splitKey(path);
    if (!k)
        return;
    // The change does nothing yet still leads to a save, so the file is rewritten even when the
    // key exists. For a bare root, no entry is added.
    modify(*k, true, [](QJsonObject &) { return true; });
}

void 删除注册表键(const QString &path)
{
    const auto k = splitKey(path);
    if (!k)
        return;
    // A root itself cannot be deleted.
    if (k->sub.isEmpty()) {
        g_status = 拒绝存取;
        return;
    }
    modify(*k, false, [&](QJsonObject &keys) {
        // The trailing backslash keeps siblings apart: deleting …\app removes …\app\sub but not
        // …\apple.
        const QString below = k->id + u'\\';
        bool found = false;
        for (auto it = keys.begin(); it != keys.end();) {
            if (it.key() == k->id || it.key().startsWith(below)) {
                it = keys.erase(it);
                found = true;
            } else {
                ++it;
            }
        }
        if (!found)
            g_status = 键名错误;
        return found;
    });
}

void 删除注册表值(const QString &path, const QString &name)
{
    const auto k = splitKey(path);
    if (!k)
        return;
    if (isRunKey(*k)) {
        g_status = qjb::desktop::removeAutostart(name) ? 成功 : 键名错误;
        return;
    }
    // create is off, so a missing key is not made. It reads as having no values and gives 键名错误.
    modify(*k, false, [&](QJsonObject &keys) {
        QJsonObject key = keys.value(k->id).toObject();
        QJsonObject values = key.value(u"values").toObject();
        if (!values.contains(name.toCaseFolded())) {
            g_status = 键名错误;
            return false;
        }
        values.remove(name.toCaseFolded());
        key.insert(QStringLiteral("values"), values);
        keys.insert(k->id, key);
        return true;
    });
}

void 设置开机运行(const QString &name, const QString &command)
{
    // isRunKey() recognises kRunKey, so this writes an autostart entry rather than the store.
    写注册表字符串(kRunKey, name, command);
}

void 取消开机运行(const QString &name)
{
    删除注册表值(kRunKey, name);
}

QString 注册表错误说明(long code)
{
    // Covers more codes than this file sets; any other code is shown with its number.
    switch (code) {
    case 2:
    case 1010:
        return QStringLiteral("键名错误");
    case 4:
    case 1012:
        return QStringLiteral("读取键出错");
    case 5:
        return QStringLiteral("这个键拒绝存取");
    case 8:
    case 14:
        return QStringLiteral("内存溢出");
    case 87:
        return QStringLiteral("无效的参数");
    case 234:
        return QStringLiteral("缓冲区数据太多，不能执行分配。");
    case 1009:
    case 1015:
        return QStringLiteral("这个注册表数据库已损坏！");
    case 1011:
        return QStringLiteral("键打开出错");
    case 1013:
        return QStringLiteral("写键出错");
    default:
        return QStringLiteral("不明确错误代号：") + QString::number(code);
    }
}

long 最后状态()
{
    return g_status;
}

QString 注册表文件()
{
    // Follows XDG_CONFIG_HOME through configHome(), so changing that variable moves the store.
    return qjb::desktop::configHome() + QStringLiteral("/晴笺簿/registry.json");
}

QString 开机运行文件(const QString &name)
{
    return qjb::desktop::autostartFile(name);
}

} // namespace 读写注册表

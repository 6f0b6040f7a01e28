/*
 * Implements the updater's two runs against a version file on the configured site. parseArguments
 * checks the single comma-separated argument and fills Arguments. runCheck fetches the version
 * file, parses it with readVersionRecord, may store a signed newer updater through
 * fetchUpdaterCopy, and writes the published version with recordVersion. runUpdate fetches the
 * same file and then downloads the package and its ".sig" into a Workspace. Only after the
 * signature verifies against the public key does it unpack, drop user files, carry the old folder
 * over and swap folders. Every failure after the workspace exists removes it and tells the user
 * through MsgBox.
 */
#include "updater/updater_core.h"

#include "online/online_settings.h"
#include "online/signature.h"
#include "online/update_logic.h"
#include "online/version_info.h"
#include "online/web_page.h"
#include "platform/cp936.h"
#include "platform/ini.h"
#include "platform/paths.h"
#include "platform/ui.h"
#include "updater/updater_install.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>
#include <QTemporaryFile>
#include <QUrl>

#include <cstdio>

namespace qjb::updater {

namespace {

const QRegularExpression &dottedVersion()
{
    static const QRegularExpression re(QStringLiteral("^[0-9]{1,9}(\\.[0-9]{1,9}){2,3}$"));
    return re;
}

// Download caps: 64 KiB for a version file and 4096 bytes for a detached signature.
constexpr qint64 kMaxVersionFile = 64 * 1024;
constexpr qint64 kMaxSignatureFile = 4096;

QString title() { return QStringLiteral("璇舸软件在线更新"); }

void tell(const QString &text, int icon = vbInformation) { MsgBox(text, icon, title()); }

} // namespace

std::optional<Arguments> parseArguments(const QStringList &arguments)
{
    // Exactly one argument after the program name is accepted, and all fields travel
    // comma-separated inside it.
    if (arguments.size() != 1)
        return std::nullopt;
    QStringList parts = arguments.first().split(u',');
    Arguments a;
    // The check word counts only as the first field. Once it is removed, exactly four fields must
    // remain.
    if (!parts.isEmpty() && parts.first() == online::kCheckWord) {
        a.check = true;
        parts.removeFirst();
    }
    if (parts.size() != 4)
        return std::nullopt;
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,9}$"));
    // The handle may carry a leading minus sign and has up to 19 digits.
    static const QRegularExpression handle(QStringLiteral("^-?[0-9]{1,19}$"));
    // Example: "34,5.0.387,-7,0" passes and gives program 34, version "5.0.387", handle -7 and
    // flag false. A fifth field, a two-group version or a flag of "2" gives nullopt.
    if (!digits.match(parts[0]).hasMatch() || !dottedVersion().match(parts[1]).hasMatch() ||
        !handle.match(parts[2]).hasMatch() || (parts[3] != u"0" && parts[3] != u"1"))
        return std::nullopt;
    a.program = parts[0].toInt();
    a.version = parts[1];
    a.handle = parts[2].toLongLong();
    a.flag = parts[3] == u"1";
    return a;
}

// The deadline of 0 leaves the download time limit to the setting, as the header states.
Config configFor(const QString &programFolder)
{
    // The data folder, with the settings that name the site, may lie elsewhere (QJB_APPDIR).
    return {programFolder, appDir(), online::siteRoot(), online::builtInPublicKey(), 0};
}

Config defaultConfig() { return configFor(programDir()); }

QString versionFileAddress(const QString &root, int program)
{
    // The root must already end with a slash. With program 34 the result is root +
    // "update/34.ini".
    return root + QStringLiteral("update/") + QString::number(program) + QStringLiteral(".ini");
}

std::optional<VersionRecord> readVersionRecord(const QByteArray &text, int program, const QString &fileAddress)
{
    // The INI reader works on files; the text is small and written to a private temporary one.
    QTemporaryFile file;
    // A short write or a failed flush gives nullopt rather than parsing partial text.
    if (!file.open() || file.write(text) != text.size() || !file.flush())
        return std::nullopt;
    const QString section = QStringLiteral("软件") + QString::number(program);
    // A missing section or key reads as an empty string. An empty version then fails the pattern
    // below, which rejects the whole record.
    const QString version = readIniValue(file.fileName(), section, QStringLiteral("版本")).value_or(QString());
    const QString package = readIniValue(file.fileName(), section, QStringLiteral("包")).value_or(QString());
    if (!dottedVersion().match(version).hasMatch())
        return std::nullopt;
    // Resolves the reference against the version file's own address and keeps it only if it is
    // valid http or https with a host. Anything else becomes empty, which callers treat as absent.
    // For example, "pkg/34.tar" next to ".../update/34.ini" becomes ".../update/pkg/34.tar".
    auto resolve = [&](const QString &relative) {
        if (relative.isEmpty())
            return QString();
        const QUrl resolved = QUrl(fileAddress).resolved(QUrl(relative));
        const QString scheme = resolved.scheme().toLower();
        if (resolved.isValid() && (scheme == u"http" || scheme == u"https") && !resolved.host().isEmpty())
            return resolved.toString(QUrl::FullyEncoded);
        return QString();
    };
    VersionRecord r{version, resolve(package), QString(), QString()};
    const QString updaterVersion =
        readIniValue(file.fileName(), section, QStringLiteral("更新程序版本")).value_or(QString());
    // Both updater fields stay empty unless the updater version is well formed, so
    // fetchUpdaterCopy then returns false.
    if (dottedVersion().match(updaterVersion).hasMatch()) {
        r.updaterVersion = updaterVersion;
        r.updaterAddress = resolve(readIniValue(file.fileName(), section, QStringLiteral("更新程序")).value_or(QString()));
    }
    return r;
}

bool recordVersion(const QString &iniPath, int program, const QString &version)
{
    // A missing or unreadable file leaves the text empty. The bytes are decoded as UTF-8, and any
    // decode error switches the decoding to cp936.
    QString text;
    QFile in(iniPath);
    if (in.open(QIODevice::ReadOnly)) {
        const QByteArray raw = in.readAll();
        QStringDecoder utf8(QStringDecoder::Utf8);
        text = utf8.decode(raw);
        if (utf8.hasError())
            text = cp936::decode(raw);
    }
    const QString section = QStringLiteral("软件") + QString::number(program);
    QStringList kept;
    bool inside = false;
    // Drops blank lines and every line of the target section, header included, with the section
    // name compared case-insensitively. All other lines are kept trimmed, including lines before
    // any header. A header with no ']' takes the rest of the line as its name.
    for (const QString &line : text.split(u'\n')) {
        const QString t = line.trimmed();
        if (t.startsWith(u'[')) {
            const int end = t.indexOf(u']');
            inside = t.mid(1, end < 0 ? -1 : end - 1).trimmed().compare(section, Qt::CaseInsensitive) == 0;
        }
        if (!inside && !t.isEmpty())
            kept.append(t);
    }
    // The section is appended at the end with the single version key, so any other keys it held
    // are not kept.
    kept.append(u'[' + section + u']');
    kept.append(QStringLiteral("版本=") + version);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the old file. The output is UTF-8 with CRLF line ends.
    QSaveFile out(iniPath);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write((kept.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
    return out.commit();
}

bool fetchUpdaterCopy(const VersionRecord &record, const Config &config)
{
    // Requires an updater address, a 32-byte key, and 版本比较 returning true for the running version
    // text and the published updater version.
    if (record.updaterAddress.isEmpty() || config.publicKey.size() != 32 ||
        !online::版本比较(online::currentVersionText(), record.updaterVersion))
        return false;
    // Fresh files under unique names, renamed over the two fixed names only once verified: a
    // link planted at any name is never written through.
    const QString pattern = config.programFolder + QStringLiteral(".更新程序-XXXXXX");
    // Both temporary files live in the program folder itself, so the renames below stay within one
    // file system.
    QTemporaryFile part(pattern), sigPart(pattern);
    if (!part.open() || !sigPart.open())
        return false;
    // The updater body is streamed into part under kMaxSignedFile. The signature is held in memory
    // and then written to sigPart.
    if (!online::fetch(record.updaterAddress, online::kMaxSignedFile, &part, 0, config.downloadDeadlineMs).ok ||
        !part.flush())
        return false;
    const online::FetchResult sig = online::fetch(record.updaterAddress + QStringLiteral(".sig"), kMaxSignatureFile,
                                                  nullptr, 0, config.downloadDeadlineMs);
    if (!sig.ok || sigPart.write(sig.body) != sig.body.size() || !sigPart.flush())
        return false;
    // Checked here as well as at installation, so that nothing unsigned is kept.
    if (online::verifyFile(part.fileName(), sigPart.fileName(), config.publicKey) != online::SignatureCheck::Good)
        return false;
    const QString copy = config.programFolder + online::kUpdaterCopyFile;
    const QString signature = config.programFolder + online::kUpdaterCopySignature;
    // The signature moves first. If the program file's rename then fails, the signature just
    // placed is removed, so no signature stands without its file.
    if (::rename(QFile::encodeName(sigPart.fileName()).constData(), QFile::encodeName(signature).constData()) != 0)
        return false;
    // Auto-removal is turned off once each file has moved, so the destructor does not remove a
    // name it no longer holds.
    sigPart.setAutoRemove(false);
    if (::rename(QFile::encodeName(part.fileName()).constData(), QFile::encodeName(copy).constData()) != 0) {
        QFile::remove(signature);
        return false;
    }
    part.setAutoRemove(false);
    return true;
}

int runCheck(const Arguments &arguments, const Config &config)
{
    // With no site configured, the check ends quietly with success.
    if (config.siteRoot.isEmpty())
        return 0;
    const QString address = versionFileAddress(config.siteRoot, arguments.program);
    const online::FetchResult got = online::fetch(address, kMaxVersionFile, nullptr, 0, config.downloadDeadlineMs);
    if (!got.ok)
        return 1;
    const auto record = readVersionRecord(got.body, arguments.program, address);
    if (!record)
        return 1;
    // The result is ignored: failing to store an updater copy does not change the exit code.
    fetchUpdaterCopy(*record, config);
    return recordVersion(config.dataFolder + online::kUpdateIni, arguments.program, record->version) ? 0 : 1;
}

int runUpdate(const Arguments &arguments, const Config &config)
{
    // This suffix is added to every failure message, all of which arise before the program folder
    // changes.
    const QString unchanged = QStringLiteral("\r\n\r\n你的软件没有改动，还可以照常使用。");
    if (config.siteRoot.isEmpty()) {
        tell(QStringLiteral("没有设置璇舸网站的网址，不能在线更新。") + unchanged);
        return 1;
    }
    // The key is checked before any download, so a missing key costs no traffic.
    if (config.publicKey.size() != 32) {
        tell(online::signatureProblem(online::SignatureCheck::NoKey) + unchanged);
        return 1;
    }
    const QString address = versionFileAddress(config.siteRoot, arguments.program);
    const online::FetchResult info = online::fetch(address, kMaxVersionFile, nullptr, 0, config.downloadDeadlineMs);
    // Only a fetch failure adds info.why to the message. A parse failure or a missing package
    // address adds nothing.
    const auto record = info.ok ? readVersionRecord(info.body, arguments.program, address) : std::nullopt;
    if (!record || record->packageAddress.isEmpty()) {
        tell(QStringLiteral("读不到璇舸网站上的版本信息，暂时不能更新。") + (info.ok ? QString() : u' ' + info.why) + unchanged);
        return 1;
    }
    // When 版本比较 returns false, nothing is downloaded. The published version is still recorded, and
    // the run exits with 0.
    if (!online::版本比较(arguments.version, record->version)) {
        tell(QStringLiteral("你的软件已经是最新的版本了。"));
        recordVersion(config.dataFolder + online::kUpdateIni, arguments.program, record->version);
        return 0;
    }

    // cleanPath strips a trailing slash, so Workspace sees the folder's own name and creates its
    // sibling beside it.
    const QString folder = QDir::cleanPath(config.programFolder);
    Workspace workspace(folder);
    if (!workspace.isValid()) {
        tell(QStringLiteral("不能建立下载目录。") + unchanged);
        return 1;
    }
    // Everything the update wrote goes before the user is told, partial downloads included.
    auto fail = [&](const QString &text, int icon = vbInformation) {
        workspace.remove();
        tell(text + unchanged, icon);
        // Returns 1, so each `return fail(...)` ends the run with the failure code.
        return 1;
    };
    const QString package = workspace.filePath(QStringLiteral("package"));
    const QString signature = workspace.filePath(QStringLiteral("package.sig"));
    const QString staged = workspace.filePath(QStringLiteral("new"));
    {
        // The file is scoped to this block, so it is closed before verifyFile reads it. NewOnly
        // refuses a name that already exists.
        QFile out(package);
        const bool opened = out.open(QIODevice::WriteOnly | QIODevice::NewOnly);
        const online::FetchResult got =
            opened ? online::fetch(record->packageAddress, online::kMaxSignedFile, &out, 0, config.downloadDeadlineMs)
                   : online::FetchResult{};
        if (!got.ok)
            return fail(QStringLiteral("更新包下载失败。") + u' ' + got.why);
    }
    const online::FetchResult sig = online::fetch(record->packageAddress + QStringLiteral(".sig"), kMaxSignatureFile,
                                                  nullptr, 0, config.downloadDeadlineMs);
    // A failed signature fetch writes no file. verifyFile is still called with that path, and its
    // verdict decides.
    if (sig.ok) {
        QFile out(signature);
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly) || out.write(sig.body) != sig.body.size())
            return fail(QStringLiteral("不能保存下载的签名。"));
    }
    const online::SignatureCheck check = online::verifyFile(package, signature, config.publicKey);
    // Any verdict other than Good removes the workspace and shows a warning.
    if (check != online::SignatureCheck::Good)
        return fail(online::signatureProblem(check), vbExclamation);
    QString why;
    if (!unpackPackage(package, staged, &why))
        return fail(QStringLiteral("更新没有完成：") + why, vbExclamation);
    // User files are dropped before carryOver, so the old folder's copies of those names are the
    // ones carried into the staged folder.
    QStringList dropped = dropUserFiles(staged);
    LeftOut leftOut;
    // The swap runs only after carryOver has succeeded. The old content then sits inside the
    // workspace and is removed just below.
    if (!carryOver(folder, staged, &leftOut, &why) ||
        !swapFolders(folder, staged, workspace.filePath(QStringLiteral("old")), &why))
        return fail(QStringLiteral("更新没有完成：") + why, vbExclamation);
    workspace.remove();
    recordVersion(config.dataFolder + online::kUpdateIni, arguments.program, record->version);
    QString done = QStringLiteral("更新完成，软件已经是 %1 版了。").arg(record->version);
    // Top-level names and kept paths are merged into one quoted list. For example, ["a.ini"] and
    // ["conf/b"] become 《a.ini》《conf/b》.
    dropped += leftOut.usersOwn;
    if (!dropped.isEmpty()) {
        QStringList quoted;
        for (const QString &name : dropped)
            quoted.append(u'《' + name + u'》');
        done += QStringLiteral("\r\n\r\n更新包里的") + quoted.join(QString()) +
                QStringLiteral("没有装上，你自己的保持不变。");
    }
    // Entries with unlistable names are reported only as a count.
    if (!leftOut.unlistable.isEmpty())
        done += QStringLiteral("\r\n\r\n更新包里有 %1 个名字不合规矩的文件没有装上。").arg(leftOut.unlistable.size());
    tell(done + QStringLiteral("\r\n\r\n请重新启动软件。"));
    return 0;
}

} // namespace qjb::updater

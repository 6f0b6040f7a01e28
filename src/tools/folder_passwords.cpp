/*
 * Gathers the passwords of locked folders for the export commands and checks them against the
 * stored locks. FolderPasswordOptions collects them while arguments are parsed: each
 * --folder-password pair is kept at once, and a --password-fd descriptor is only noted. read()
 * then yields the combined map, where a line from the descriptor replaces a pair given for the
 * same ID. FolderPasswords takes that map and records in opens_ whether each lock opened, so a
 * slow stored hash is verified once per object. damaged() reports given folders whose lock cannot
 * be checked at all.
 */
#include "tools/qjbtool.h"

#include "crypto/folder_lock.h"
#include "seal/locked_path.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace qjbtool
{

namespace
{

void warn(const QString &s)
{
    std::fputs(s.toUtf8().constData(), stderr);
    std::fputc('\n', stderr);
}

// "ID=PASSWORD" with a folder's ID; 0 when it is not one.
int folderOf(const QString &spec, QString *password)
{
    const int eq = int(spec.indexOf(u'='));
    bool ok = false;
    // eq > 0 needs at least one character before '='. So "=pw" and a spec with no '=' both give 0,
    // while " 12 =pw" gives 12 once the ID part is trimmed.
    const int id = eq > 0 ? spec.left(eq).trimmed().toInt(&ok) : 0;
    if (!ok || id <= 0)
        return 0;
    *password = spec.mid(eq + 1);
    return id;
}

} // namespace

QString folderPasswordHelp()
{
    return QStringLiteral(
        "\n  --password-fd N   the locked folders' passwords, one ID=PASSWORD a line, read from"
        "\n                    descriptor N to its end (0: standard input; search - reads its queries there)"
        "\n  WARNING: --folder-password ID=PASSWORD still works, but every user of this machine can read"
        "\n           the password in the process list (ps); give it with --password-fd instead");
}

bool FolderPasswordOptions::owns(const QString &option)
{
    return option == QLatin1String("--folder-password") || option == QLatin1String("--password-fd");
}

// Answers NotMine for any other option, so a caller can pass on options it does not know. There is
// a single fd_, so a later --password-fd replaces an earlier one.
FolderPasswordOptions::Took FolderPasswordOptions::take(const QString &option, const QString &value)
{
    if (option == QLatin1String("--password-fd")) {
        bool ok = false;
        fd_ = value.toInt(&ok);
        return ok && fd_ >= 0 ? Took::Taken : Took::Wrong;
    }
    if (option != QLatin1String("--folder-password"))
        return Took::NotMine;
    QString password;
    const int id = folderOf(value, &password);
    if (id == 0)
        return Took::Wrong;
    // The warning is printed once per options object, however many pairs are given.
    if (!warned_) {
        warn(QStringLiteral("warning: --folder-password ID=PASSWORD shows the password to every user of this "
                            "machine (ps); give it with --password-fd N instead"));
        warned_ = true;
    }
    // A repeated ID keeps the last password. Unlike a descriptor line, the value is stored
    // untrimmed.
    given_.insert(id, password);
    return Took::Taken;
}

bool FolderPasswordOptions::read(QHash<int, QString> *passwords, bool stdinInUse)
{
    *passwords = given_;
    // Without --password-fd, only the command-line pairs are returned.
    if (fd_ < 0)
        return true;
    // Reading standard input to its end here would consume the search queries, so descriptor 0 is
    // refused while they use it.
    if (fd_ == 0 && stdinInUse) {
        warn(QStringLiteral("standard input carries the queries: give the folder passwords on another "
                            "descriptor, --password-fd 3 3<FILE"));
        return false;
    }
    QByteArray all;
    char buffer[4096];
    // The whole input is buffered before parsing, so a line split across two reads is joined
    // again. A read interrupted by a signal is retried.
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            warn(QStringLiteral("cannot read descriptor %1: %2")
                     .arg(fd_)
                     .arg(QString::fromLocal8Bit(std::strerror(errno))));
            return false;
        }
        if (n == 0)
            break;
        all.append(buffer, n);
    }
    const QList<QByteArray> lines = all.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        QString line = QString::fromUtf8(lines[i]);
        line.remove(u'\r');
        if (line.trimmed().isEmpty())
            continue;
        QString password;
        const int id = folderOf(line, &password);
        password = password.trimmed(); // as the prompt compares it
        if (id == 0 || password.isEmpty()) {
            warn(QStringLiteral("line %1 of descriptor %2 is not ID=PASSWORD").arg(i + 1).arg(fd_));
            return false;
        }
        passwords->insert(id, password);
    }
    return true;
}

// Returns true at the first lock returned by lockedOver for the entry that stays shut. A folder
// with no given password is cached as shut without any hash check.
bool FolderPasswords::closedOver(const store::FolderChains &chains, int id, int parent)
{
    for (const store::LockedFolder &f : chains.lockedOver(id, parent)) {
        auto known = opens_.constFind(f.id);
        if (known == opens_.constEnd()) {
            // Each lock is checked once: a stored hash is slow on purpose.
            const bool right = given_.contains(f.id) && 文件夹密码核对(f.stored, given_.value(f.id));
            known = opens_.insert(f.id, right);
        }
        // One shut lock anywhere on the chain is enough to close the entry.
        if (!*known)
            return true;
    }
    return false;
}

QStringList FolderPasswords::damaged(dao::Database &db) const
{
    QStringList out;
    for (auto it = given_.constBegin(); it != given_.constEnd(); ++it) {
        const QList<store::LockedFolder> over = store::lockedFoldersOver(db, it.key(), true);
        // Only when the first folder returned is the given ID itself, so that the ID is a locked
        // folder, is its stored lock tested. Other IDs give nothing here and are reported by
        // wrongGiven.
        if (!over.isEmpty() && over.first().id == it.key() && 文件夹锁已损坏(over.first().stored, it.key()))
            out << 文件夹锁损坏说明(it.key(), over.first().name);
    }
    return out;
}

// Checks every given password now, overwriting any cached result in opens_. For each failure it
// keeps a reason in why_: the damage text for a damaged lock, otherwise the general message.
QList<int> FolderPasswords::wrongGiven(dao::Database &db)
{
    QList<int> wrong;
    for (auto it = given_.constBegin(); it != given_.constEnd(); ++it) {
        const QList<store::LockedFolder> over = store::lockedFoldersOver(db, it.key(), true);
        const bool locked = !over.isEmpty() && over.first().id == it.key();
        const bool damaged = locked && 文件夹锁已损坏(over.first().stored, it.key());
        // The hash of a damaged lock is never checked, and such a lock never counts as right.
        const bool right = locked && !damaged && 文件夹密码核对(over.first().stored, it.value());
        opens_.insert(it.key(), right);
        if (right)
            continue;
        wrong.append(it.key());
        why_.insert(it.key(), damaged ? 文件夹锁损坏说明(it.key(), over.first().name)
                                      : QStringLiteral("文件夹 %1 不是加锁的文件夹，或密码不对。").arg(it.key()));
    }
    // Sorted so that the output order does not follow the hash order of given_.
    std::sort(wrong.begin(), wrong.end());
    return wrong;
}

} // namespace qjbtool

/*
 * Holds the start-up and closing steps that need only files and the database. The title, the
 * first-run template copy and the two pieces of geometry arithmetic touch no connection. 读存储窗口尺寸
 * opens a short-lived connection of its own before the main one exists. 读窗口设置 and 关闭时存储 work on
 * the connection DAO数据库 holds open. Both readers pass the stored size through usableSize, so a
 * side out of range comes back as 0, which the window treats as not stored.
 */
#include "mainwin/startup_steps.h"

#include "platform/paths.h"
#include "platform/ui.h"
#include "engine/dao_database.h"
#include "engine/transaction.h"
#include "store/record_ops.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace qjb {

QString windowTitle()
{
    const QString title =
        QStringLiteral("璇舸_晴笺簿   %1.%2.%3 版").arg(QJB_VERSION_MAJOR).arg(QJB_VERSION_MINOR).arg(QJB_VERSION_PATCH);
    // The suffix is added only while readOnlyData() reports the data as not writable.
    return readOnlyData() ? title + QStringLiteral("  (只读)") : title;
}

bool 复制模板(const QString &appDir, const QString &templateFile)
{
    const QString database = appDir + QStringLiteral("通讯数据.TX5");
    // An empty templateFile falls back to the template beside the database in appDir.
    const QString templ = templateFile.isEmpty() ? appDir + QStringLiteral("原始数据.TX5") : templateFile;
    // QFileInfo finds hidden files too; a dangling link counts as present so it is not overwritten.
    if (QFileInfo(database).exists() || QFileInfo(database).isSymLink() || !QFileInfo(templ).isFile())
        return false;
    // QFile::copy refuses an existing target, so a database appearing after the check above is
    // left alone and false is returned.
    if (!QFile::copy(templ, database))
        return false;
    // A template shipped read-only must not give a read-only database.
    QFile::setPermissions(database, QFile::permissions(database) | QFileDevice::WriteOwner);
    return true;
}

namespace {

// Each side is checked on its own: the width must be 4000 to 1,500,000 twips and the height 2000
// to 1,500,000, or that side becomes 0. For example, 3000 by 4500 gives QSize(0, 4500). The range
// test runs on long long, so no value beyond int reaches the cast.
QSize usableSize(long long w, long long h)
{
    // An absurd stored size would make a window no screen can show.
    constexpr long long kLargest = 100000 * kTwipsPerPixel;
    return QSize(w >= 4000 && w <= kLargest ? int(w) : 0, h >= 2000 && h <= kLargest ? int(h) : 0);
}

// A stored number as 读数值设置 reads it.
long long settingNumber(const QVariant &v)
{
    bool ok = false;
    // The text is trimmed, parsed as a double and truncated, so " 8145.7 " gives 8145. Anything
    // that does not parse gives 0.
    const double d = v.toString().trimmed().toDouble(&ok);
    return ok ? static_cast<long long>(d) : 0;
}

} // namespace

QSize 读存储窗口尺寸(const QString &databaseFile, const QString &password)
{
    // A missing file returns 0, 0 before any connection is tried.
    if (!QFileInfo(databaseFile).isFile())
        return QSize(0, 0);
    try {
        dao::Database db = dao::DBEngine::OpenDatabase(databaseFile, false, true, QStringLiteral(";pwd=") + password);
        long long w = 0, h = 0;
        bool haveW = false, haveH = false; // the first row of a name counts, as 读设置 reads it
        dao::Recordset rs = db.OpenRecordset(QStringLiteral("select 名称, 内容 from 设置 where 名称 in (?, ?)"),
                                             {QStringLiteral("窗口w"), QStringLiteral("窗口h")});
        for (; !rs.Eof(); rs.MoveNext()) {
            const QString name = rs.Fields(QStringLiteral("名称")).Value().toString().trimmed();
            const bool isW = name.compare(QStringLiteral("窗口w"), Qt::CaseInsensitive) == 0;
            // Any row not named 窗口w counts as the height. A second row of a name already seen is
            // skipped, so the first one read wins.
            if (isW ? haveW : haveH)
                continue;
            (isW ? haveW : haveH) = true;
            (isW ? w : h) = settingNumber(rs.Fields(QStringLiteral("内容")).Value());
        }
        // Both are closed before returning, so the file is not kept open before start-up opens it
        // properly.
        rs.Close();
        db.Close();
        // Stored 8145 and 4950 twips pass unchanged, and the caller divides them by 15 to get 543
        // by 330 pixels.
        return usableSize(w, h);
    } catch (const dao::EngineError &) {
        // Start-up opens the file properly and says what is wrong with it.
        return QSize(0, 0);
    }
}

// The colours are cast to qint32, a style outside 0 to 2 becomes 0, and any nonzero 最前面 means
// true.
窗口设置 读窗口设置()
{
    窗口设置 s;
    s.目录色 = qint32(读数值设置(QStringLiteral("目录色")));
    s.内容色 = qint32(读数值设置(QStringLiteral("内容色")));
    s.标题色 = qint32(读数值设置(QStringLiteral("标题色")));
    const QSize size = usableSize(读数值设置(QStringLiteral("窗口w")), 读数值设置(QStringLiteral("窗口h")));
    s.宽 = size.width();
    s.高 = size.height();
    const long long style = 读数值设置(QStringLiteral("样式"));
    s.样式 = style >= 0 && style <= 2 ? int(style) : 0;
    s.最前面 = 读数值设置(QStringLiteral("最前面")) != 0;
    return s;
}

QRect firstStartGeometry(QSize design, const QRect &available)
{
    // With an empty design or screen nothing can be scaled, so the unscaled size is put at the
    // area's corner.
    if (design.isEmpty() || available.isEmpty())
        return QRect(available.topLeft(), design);
    const double readable = std::max(double(kReadableWidth) / design.width(), double(kReadableHeight) / design.height());
    // With the design of 362 by 220 pixels, readable is max(600/362, 380/220) = 1.727. On an area
    // 1920 by 1040, half its height gives 520/220 = 2.364, which wins and yields 856 by 520,
    // centred.
    const double scale = std::max(readable, available.height() / 2.0 / design.height());
    QSize size(qRound(design.width() * scale), qRound(design.height() * scale));
    // A screen narrower than the scaled width: shrink both sides alike.
    if (size.width() > available.width())
        size = QSize(available.width(), qRound(double(available.width()) * design.height() / design.width()));
    // A short screen also clips the height here, and this step may change the ratio.
    size = size.boundedTo(available.size());
    QRect r(QPoint(0, 0), size);
    r.moveCenter(available.center());
    return r;
}

QRect placeOnScreen(const QRect &frame, const QRect &available)
{
    if (available.isEmpty())
        return frame;
    // The size is bounded first, so the moves below can always fit the whole frame. For example, a
    // 400 by 300 frame at x 1800 in an area 1920 wide has right() 2199, so it moves right to 1919
    // and starts at 1520.
    QRect r(frame.topLeft(), frame.size().boundedTo(available.size()));
    if (r.right() > available.right())
        r.moveRight(available.right());
    if (r.bottom() > available.bottom())
        r.moveBottom(available.bottom());
    if (r.left() < available.left())
        r.moveLeft(available.left());
    if (r.top() < available.top())
        r.moveTop(available.top());
    return r;
}

bool 关闭时存储(int widthTwips, int heightTwips, int listStyle, bool quiet)
{
    dao::Database &db = DAO数据库::db();
    QString failed;
    bool removalFailed = false;
    try {
        // Nothing to remove writes nothing, so a database that cannot be written says nothing here.
        dao::Recordset rs = db.OpenRecordset(QStringLiteral("select count(*) as n from 晴笺簿 where 删除=True"));
        const bool flagged = rs.Fields(QStringLiteral("n")).Value().toInt() > 0;
        rs.Close();
        if (flagged)
            db.Execute(QStringLiteral("Delete from 晴笺簿 where 删除=True"));
    } catch (const dao::EngineError &e) {
        removalFailed = true;
        failed = e.text;
    }
    try {
        dao::Transaction t(db);
        const std::pair<QString, QString> values[] = {{QStringLiteral("窗口w"), QString::number(widthTwips)},
                                                      {QStringLiteral("窗口h"), QString::number(heightTwips)},
                                                      {QStringLiteral("样式"), QString::number(listStyle)}};
        for (const auto &[key, value] : values) {
            // An UPDATE that touches no row means the name is absent, so the row is inserted. If a
            // name appears in several rows, every one of them is updated.
            if (db.Execute(QStringLiteral("UPDATE 设置 SET 内容=? WHERE 名称=?"), {value, key}) == 0)
                db.Execute(QStringLiteral("INSERT INTO 设置 (名称, 内容) VALUES (?, ?)"), {key, value});
        }
        // Only this commit writes the three settings, so they are stored together.
        t.commit();
    } catch (const dao::EngineError &e) {
        if (failed.isEmpty())
            failed = e.text;
    }
    // The message names the removal when it failed, even if the settings write failed too. When
    // quiet, the false result is still returned.
    if (!failed.isEmpty() && !quiet) {
        MsgBox((removalFailed ? QStringLiteral("删除的记录未能彻底清除，下次启动仍可恢复。")
                              : QStringLiteral("窗口设置未能保存。")) +
                   CRLF + CRLF + failed,
               vbExclamation, QStringLiteral("关闭"));
    }
    return failed.isEmpty();
}

} // namespace qjb

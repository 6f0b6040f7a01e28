/*
 * Wraps single-record reads and writes on the 晴笺簿, 设置 and 项 tables behind plain functions. Each
 * write opens a dao::Transaction before reading, changes the row through a Recordset and commits
 * at the end. A dao::EngineError skips the commit and is mostly shown in a critical message box,
 * though 更新文件 and 保存卡片内容 can hand the text back instead. Every change to a 晴笺簿 row stamps 修改日期
 * through now(), which keeps stamps rising within the process and can be driven by a test clock.
 */
#include "store/record_ops.h"

#include "platform/cp936.h"
#include "engine/dao_database.h"
#include "engine/transaction.h"
#include "platform/ui.h"

#include <QDateTime>

using qjb::CRLF;

namespace {

// The message box text is the action that failed, a fixed heading, then the engine's error text.
void showFailure(const QString &what, const dao::EngineError &e)
{
    qjb::MsgBox(what + CRLF + QStringLiteral("错误原因如下： ") + CRLF + CRLF + e.text, qjb::vbCritical);
}

// Empty text is stored as one space, so these columns are never written empty.
QString orBlank(const QString &s)
{
    return s.isEmpty() ? QStringLiteral(" ") : s;
}

record_ops::Clock g_clock = nullptr;

QVariant now()
{
    // Shared by every write in the process, so a change in the same millisecond as the previous
    // one still gets a later stamp.
    static QDateTime last;
    last = record_ops::nextChangeTime(last, g_clock ? g_clock() : dao::nowLocal());
    return last;
}

dao::Database &db()
{
    // Every function here goes through the shared connection from DAO数据库::db().
    return DAO数据库::db();
}

} // namespace

namespace record_ops {

// Returns clock when it is ahead of last or no stamp exists yet. Otherwise it returns one
// millisecond past last, unless clock is more than a second behind. With last at 10:00:00.500 and
// clock at 10:00:00.200 the result is 10:00:00.501; with clock at 09:59:58 the result is 09:59:58.
QDateTime nextChangeTime(const QDateTime &last, const QDateTime &clock)
{
    if (!last.isValid() || clock > last)
        return clock;
    // Set back by more than a second: the clock was put right, and later changes follow it.
    if (last.toMSecsSinceEpoch() - clock.toMSecsSinceEpoch() > 1000)
        return clock;
    return last.addMSecs(1);
}

void setClockForTests(Clock clock)
{
    g_clock = clock;
}

} // namespace record_ops

int 新建文件夹记录(int parentId, const QString &name)
{
    try {
        // The write lock first, waiting for it: reads then writes under it.
        dao::Transaction t(db());
        dao::Recordset rs = db().OpenRecordset(QStringLiteral("select * from 晴笺簿"));
        rs.AddNew();
        // The ID is read after AddNew and before Update, and the same value is written into 子目录ID.
        int id = rs.Fields(QStringLiteral("ID")).Value().toInt();
        rs.Fields(QStringLiteral("目录ID")).setValue(parentId);
        rs.Fields(QStringLiteral("子目录ID")).setValue(id);
        rs.Fields(QStringLiteral("名称")).setValue(orBlank(name));
        rs.Fields(QStringLiteral("修改日期")).setValue(now());
        rs.Update();
        rs.Close();
        t.commit();
        return id;
    } catch (const dao::EngineError &e) {
        showFailure(QStringLiteral("无法新建目录！"), e);
        return 0;
    }
}

int 新建文件记录(int parentId, const QString &name, int icon, const QString &content)
{
    try {
        // The write lock first, waiting for it: reads then writes under it.
        dao::Transaction t(db());
        dao::Recordset rs = db().OpenRecordset(QStringLiteral("select * from 晴笺簿"));
        rs.AddNew();
        rs.Fields(QStringLiteral("目录ID")).setValue(parentId);
        rs.Fields(QStringLiteral("名称")).setValue(orBlank(name));
        rs.Fields(QStringLiteral("图标")).setValue(icon);
        // A trailing space is added after the blank fill. Empty content is therefore stored as two
        // spaces, and "x" as "x ".
        rs.Fields(QStringLiteral("内容")).setValue(orBlank(content) + u' ');
        rs.Fields(QStringLiteral("修改日期")).setValue(now());
        int id = rs.Fields(QStringLiteral("ID")).Value().toInt();
        rs.Update();
        rs.Close();
        t.commit();
        return id;
    } catch (const dao::EngineError &e) {
        showFailure(QStringLiteral("无法新建文件！"), e);
        return 0;
    }
}

int 更新文件(int id, const QString &name, int icon, const QString &content)
{
    return 更新文件(id, name, icon, content, nullptr);
}

// An empty name or content and a negative icon leave that column as it is, while 修改日期 is always
// renewed. Returns the row's ID, or 0 on failure. The error text goes into *failure when it is
// given and is shown otherwise.
int 更新文件(int id, const QString &name, int icon, const QString &content, QString *failure)
{
    try {
        // The write lock first, waiting for it: reads then writes under it.
        dao::Transaction t(db());
        dao::Recordset rs = db().OpenRecordset(QStringLiteral("select * from 晴笺簿 where ID=?"), {id});
        rs.Edit();
        if (!content.isEmpty())
            rs.Fields(QStringLiteral("内容")).setValue(content);
        if (!name.isEmpty())
            rs.Fields(QStringLiteral("名称")).setValue(name);
        if (icon >= 0)
            rs.Fields(QStringLiteral("图标")).setValue(icon);
        rs.Fields(QStringLiteral("修改日期")).setValue(now());
        int got = rs.Fields(QStringLiteral("ID")).Value().toInt();
        rs.Update();
        rs.Close();
        t.commit();
        return got;
    } catch (const dao::EngineError &e) {
        if (failure)
            *failure = e.text;
        else
            showFailure(QStringLiteral("无法新建文件！"), e);
        return 0;
    }
}

// The time is kept to the minute, so two conflict copies of one card made within the same minute
// share a name.
QString 冲突副本名称(const QString &name, const QDateTime &when)
{
    return name + QStringLiteral(" (冲突 ") + when.toString(QStringLiteral("yyyy-MM-dd HH:mm")) + u')';
}

// loaded holds the text the caller last read. If the stored text differs from both that and
// content, it was changed elsewhere, so it is first saved as a new row with the same folder and
// icon and a conflict name. If it already equals content, no copy is made. On success *loaded
// becomes the text read back after the write, so the next save compares against it. On failure 0
// is returned with no message box.
int 保存卡片内容(int id, const QString &content, QString *loaded, 冲突副本 *conflictCopy, QString *failure)
{
    *conflictCopy = {};
    try {
        // The write lock first: the look at the stored text and the writes are one step.
        dao::Transaction t(db());
        dao::Recordset rs = db().OpenRecordset(QStringLiteral("select * from 晴笺簿 where ID=?"), {id});
        if (rs.RecordCount() == 0)
            throw dao::EngineError(dao::errGeneric, QStringLiteral("卡片已不存在。"));
        const QString stored = rs.Fields(QStringLiteral("内容")).Value().toString();
        // One stamp serves both the copy and the update, so the two rows carry the same 修改日期.
        const QDateTime when = now().toDateTime();
        if (stored != *loaded && stored != content) {
            // Changed elsewhere since it was read: that text is kept, never written over.
            const QVariant folder = rs.Fields(QStringLiteral("目录ID")).Value();
            const QString name = rs.Fields(QStringLiteral("名称")).Value().toString();
            const QVariant icon = rs.Fields(QStringLiteral("图标")).Value();
            dao::Recordset add = db().OpenRecordset(QStringLiteral("select * from 晴笺簿"));
            add.AddNew();
            add.Fields(QStringLiteral("目录ID")).setValue(folder);
            conflictCopy->name = 冲突副本名称(name, when);
            add.Fields(QStringLiteral("名称")).setValue(conflictCopy->name);
            add.Fields(QStringLiteral("图标")).setValue(icon);
            add.Fields(QStringLiteral("内容")).setValue(stored);
            add.Fields(QStringLiteral("修改日期")).setValue(when);
            conflictCopy->id = add.Fields(QStringLiteral("ID")).Value().toInt();
            add.Update();
            add.Close();
        }
        rs.Edit();
        rs.Fields(QStringLiteral("内容")).setValue(content);
        rs.Fields(QStringLiteral("修改日期")).setValue(when);
        rs.Update();
        rs.Close();
        dao::Recordset back = db().OpenRecordset(QStringLiteral("select * from 晴笺簿 where ID=?"), {id});
        const QString kept = back.Fields(QStringLiteral("内容")).Value().toString();
        back.Close();
        t.commit();
        *loaded = kept;
        return id;
    } catch (const dao::EngineError &e) {
        *conflictCopy = {};
        if (failure)
            *failure = e.text;
        return 0;
    }
}

// Returns 0 both on success and when no row has that ID; only a failure returns the engine's error
// number.
int 记录更名(int id, const QString &name)
{
    try {
        // The write lock first, waiting for it: reads then writes under it.
        dao::Transaction t(db());
        dao::Recordset rs = db().OpenRecordset(QStringLiteral("select * from 晴笺簿  where ID=?"), {id});
        if (rs.RecordCount() == 0)
            return 0;
        rs.Edit();
        rs.Fields(QStringLiteral("名称")).setValue(orBlank(name));
        rs.Fields(QStringLiteral("修改日期")).setValue(now());
        rs.Update();
        rs.Close();
        t.commit();
        return 0;
    } catch (const dao::EngineError &e) {
        showFailure(QStringLiteral("无法更名！"), e);
        return e.number;
    }
}

QString 读文件内容(int id)
{
    try {
        dao::Recordset rs = db().OpenRecordset(QStringLiteral("select * from 晴笺簿  where ID=?"), {id});
        if (rs.RecordCount() == 0)
            return QString();
        QVariant v = rs.Fields(QStringLiteral("内容")).Value();
        rs.Close();
        // A null 内容 is raised as an error so it is reported like any read failure; the caller gets
        // an empty string either way.
        if (v.isNull())
            throw dao::EngineError(dao::errGeneric, QStringLiteral("无效使用 Null"));
        return v.toString();
    } catch (const dao::EngineError &e) {
        showFailure(QStringLiteral("无法读文件内容！"), e);
        return QString();
    }
}

QString 读设置(const QString &key)
{
    try {
        dao::Recordset rs = db().OpenRecordset(QStringLiteral("select * from 设置  where 名称=?"), {key});
        if (rs.RecordCount() == 0)
            return QString();
        QVariant v = rs.Fields(QStringLiteral("内容")).Value();
        rs.Close();
        // Unlike in 读文件内容, a null value here is just an empty string, with no message.
        return v.isNull() ? QString() : v.toString();
    } catch (const dao::EngineError &e) {
        showFailure(QStringLiteral("无法读设置！"), e);
        return QString();
    }
}

int 写设置(const QString &key, const QString &value)
{
    try {
        // The write lock first, waiting for it: reads then writes under it.
        dao::Transaction t(db());
        dao::Recordset rs = db().OpenRecordset(QStringLiteral("select * from 设置  where 名称=?"), {key});
        // Inserts the key when it is missing and otherwise edits the first match; the value is
        // blank-filled either way.
        if (rs.RecordCount() == 0) {
            rs.AddNew();
            rs.Fields(QStringLiteral("名称")).setValue(key);
        } else {
            rs.Edit();
        }
        rs.Fields(QStringLiteral("内容")).setValue(orBlank(value));
        rs.Update();
        rs.Close();
        t.commit();
        return 1;
    } catch (const dao::EngineError &e) {
        showFailure(QStringLiteral("无法修改设置！"), e);
        return 0;
    }
}

int 写自定项(const QString &label, const QString &software, int colour, int hintColour)
{
    try {
        // The write lock first, waiting for it: reads then writes under it.
        dao::Transaction t(db());
        dao::Recordset rs = db().OpenRecordset(QStringLiteral("select * from 项 where 名称=?"), {label});
        // A new label row takes every argument, blank-filled, and the colours as given. An
        // existing row keeps any column whose argument is empty or negative.
        if (rs.RecordCount() == 0) {
            rs.AddNew();
            rs.Fields(QStringLiteral("名称")).setValue(orBlank(label));
            rs.Fields(QStringLiteral("软件")).setValue(orBlank(software));
            rs.Fields(QStringLiteral("色彩")).setValue(colour);
            rs.Fields(QStringLiteral("提示色")).setValue(hintColour);
        } else {
            rs.Edit();
            if (!label.isEmpty())
                rs.Fields(QStringLiteral("名称")).setValue(label);
            if (!software.isEmpty())
                rs.Fields(QStringLiteral("软件")).setValue(software);
            if (colour >= 0)
                rs.Fields(QStringLiteral("色彩")).setValue(colour);
            if (hintColour >= 0)
                rs.Fields(QStringLiteral("提示色")).setValue(hintColour);
        }
        rs.Update();
        rs.Close();
        t.commit();
        return 1;
    } catch (const dao::EngineError &e) {
        showFailure(QStringLiteral("无法写自定项！"), e);
        return 0;
    }
}

int 项更名(const QString &oldLabel, const QString &newLabel)
{
    try {
        // The write lock first, waiting for it: reads then writes under it.
        dao::Transaction t(db());
        dao::Recordset rs = db().OpenRecordset(QStringLiteral("select * from 项 where 名称=?"), {oldLabel});
        if (rs.RecordCount() == 0)
            return 0;
        rs.Edit();
        // An empty newLabel still returns 1 even though nothing changes.
        if (!newLabel.isEmpty())
            rs.Fields(QStringLiteral("名称")).setValue(newLabel);
        rs.Update();
        rs.Close();
        t.commit();
        return 1;
    } catch (const dao::EngineError &e) {
        showFailure(QStringLiteral("项无法更名！"), e);
        return 0;
    }
}

int 删除项(const QString &label)
{
    try {
        // The write lock first, waiting for it: reads then writes under it.
        dao::Transaction t(db());
        dao::Recordset rs = db().OpenRecordset(QStringLiteral("select * from 项 where 名称=?"), {label});
        if (rs.RecordCount() == 0)
            return 0;
        // Only the first row with that label is deleted.
        rs.MoveFirst();
        rs.Delete();
        rs.Close();
        t.commit();
        return 1;
    } catch (const dao::EngineError &e) {
        showFailure(QStringLiteral("项无法删除！"), e);
        return 0;
    }
}

QString 清除空字符(const QString &text)
{
    QString s = text;
    // NUL characters become spaces before the text goes through cp936::trimBlanks.
    s.replace(QChar(0), QChar(u' '));
    return cp936::trimBlanks(s);
}

long long 读数值设置(const QString &key)
{
    bool ok = false;
    QString v = 读设置(key).trimmed();
    double d = v.toDouble(&ok);
    // Parsed as a double and cut toward zero, so "3.9" gives 3 and "-2.5" gives -2. A missing or
    // unparsable setting gives 0.
    return ok ? static_cast<long long>(d) : 0;
}

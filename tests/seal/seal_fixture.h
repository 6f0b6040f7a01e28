/*
 * Gives each seal test a database where folder vault holds card bank and folder inner, inner holds
 * card deep, and card outside sits at the top level. The keyring is emptied before and after each
 * test so that no key carries over between tests. raw reads a column straight through sqlite3 and
 * seen reads it through a recordset, so a test can set what is stored beside what readers get.
 * lock seals vault and then forgets its key, which leaves the lock closed.
 */
#pragma once
// A records database with a small tree to lock: 保险箱 holding two cards and a folder with one.

#include "crypto/keyring.h"
#include "store/record_ops.h"
#include "crypto/seal.h"
#include "seal/seal_tree.h"
#include "store/store_fixture.h"

#include <sqlite3.h>

class SealTest : public StoreTest
{
  protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        store::Keyring::instance().clear();
        vault = 新建文件夹记录(0, QStringLiteral("保险箱"));
        bank = 新建文件记录(vault, QStringLiteral("秘密账户"), 2, QStringLiteral("卡号:6222TopSecret123"));
        inner = 新建文件夹记录(vault, QStringLiteral("内层夹"));
        deep = 新建文件记录(inner, QStringLiteral("深处名片"), 2, QStringLiteral("电话:13912345678"));
        outside = 新建文件记录(0, QStringLiteral("公开"), 2, QStringLiteral("人人可见"));
    }
    void TearDown() override
    {
        store::Keyring::instance().clear();
        StoreTest::TearDown();
    }

    // As stored in the file, without the recordset's opening step.
    QString raw(int id, const char *column)
    {
        sqlite3_stmt *st = nullptr;
        // The column name is pasted into the SQL text, so callers pass only a column name; the ID
        // is bound.
        const QByteArray sql = QByteArray("SELECT ") + column + " FROM 晴笺簿 WHERE ID=?";
        sqlite3_prepare_v2(db().handle(), sql.constData(), -1, &st, nullptr);
        sqlite3_bind_int(st, 1, id);
        QString out;
        // A missing row or a NULL column gives an empty string.
        if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_type(st, 0) != SQLITE_NULL)
            out = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        return out;
    }
    void setRaw(int id, const char *column, const QString &value)
    {
        db().Execute(QStringLiteral("update 晴笺簿 set %1=? where ID=?").arg(QString::fromUtf8(column)), {value, id});
    }
    // Through a recordset, as every reader of the program sees it.
    QString seen(int id, const QString &column)
    {
        return scalar(QStringLiteral("select %1 from 晴笺簿 where ID=?").arg(column), {id}).toString();
    }
    void lock(const QString &password = QStringLiteral("芝麻 "))
    {
        store::sealFolder(db(), vault, password);
        store::Keyring::instance().forget(vault);
    }

    int vault = 0, bank = 0, inner = 0, deep = 0, outside = 0;
    // The plain texts that must not be found anywhere while vault is locked, including a bare
    // fragment of bank's content.
    const QStringList secrets{QStringLiteral("秘密账户"),     QStringLiteral("卡号:6222TopSecret123"),
                              QStringLiteral("TopSecret123"), QStringLiteral("内层夹"),
                              QStringLiteral("深处名片"),     QStringLiteral("13912345678")};
};

#pragma once
// A records database per test with small helpers to build a folder tree.

#include "store/store_fixture.h"
#include "crypto/folder_lock.h"
#include "store/record_ops.h"

class ResourceStoreTest : public StoreTest {
protected:
    int folder(int parent, const QString &name) { return 新建文件夹记录(parent, name); }
    int file(int parent, const QString &name, const QString &content = QStringLiteral(" "))
    {
        return 新建文件记录(parent, name, 2, content);
    }
    int flaggedCount() { return scalar(QStringLiteral("select count(*) from 晴笺簿 where 删除=True")).toInt(); }
    int rowCount() { return scalar(QStringLiteral("select count(*) from 晴笺簿")).toInt(); }
    int parentOf(int id) { return scalar(QStringLiteral("select 目录ID from 晴笺簿 where ID=?"), {id}).toInt(); }
    QString contentOf(int id) { return scalar(QStringLiteral("select 内容 from 晴笺簿 where ID=?"), {id}).toString(); }
    int iconOf(int id) { return scalar(QStringLiteral("select 图标 from 晴笺簿 where ID=?"), {id}).toInt(); }
    // What the prompt gives back once the folder's password was typed into it: its check has
    // unwrapped the folder's key.
    QString typedRight(int id, const QString &password)
    {
        const QString stored = contentOf(id);
        EXPECT_TRUE(文件夹密码核对(stored, password));
        return 文件夹密码期望值(stored);
    }
    // A lock as it was stored before sealing: a salted hash, the entries beneath in the clear.
    void oldLock(int id, const QString &password) { 更新文件(id, QString(), 1, 文件夹密码散列(password)); }
};

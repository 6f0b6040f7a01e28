/*
 * Each store test gets a fresh database: SetUp builds a template with the test password in a
 * temporary folder, opens it through the wrapper and clears the recorded messages. TearDown closes
 * it.
 */
#pragma once

#include "engine/dao_database.h"
#include "recording_ui.h"
#include "store/template_db.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

inline const QString kTestPassword = QStringLiteral("q]舟7桦岭雁R花草树木");

// A fresh records database, opened through the wrapper, in a folder of its own.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("通讯数据.TX5"));
        QString why;
        ASSERT_TRUE(store::createTemplate(path, kTestPassword, &why)) << why.toStdString();
        ASSERT_EQ(DAO数据库::打开数据库(path, kTestPassword), 0);
        ui.clear();
    }
    void TearDown() override { DAO数据库::关闭数据库(); }

    dao::Database &db() { return DAO数据库::db(); }

    // Gives the first field of the first row, or a null QVariant when the query returns no rows.
    QVariant scalar(const QString &sql, const QVariantList &params = {})
    {
        dao::Recordset rs = db().OpenRecordset(sql, params);
        if (rs.RecordCount() == 0)
            return {};
        return rs.Fields(rs.FieldName(0)).Value();
    }

    // Gives the file's raw bytes: all of them when n is negative, else at most the first n. A file
    // that cannot be opened gives an empty array.
    QByteArray fileBytes(int n = -1)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return n < 0 ? f.readAll() : f.read(n);
    }

    QTemporaryDir dir;
    QString path;
    qjb::test::RecordingUi ui;
};

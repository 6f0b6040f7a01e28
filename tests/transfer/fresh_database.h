#pragma once
// A database made from the template in a folder of its own and opened as the program's one
// database, for the import and export tests.
#include "engine/dao_database.h"
#include "store/template_db.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace transfer_test
{

inline const QString kPw = QStringLiteral("库密码");

class FreshDatabase : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        path = dir.filePath(QStringLiteral("库.TX5"));
        ASSERT_TRUE(store::createTemplate(path, kPw));
        ASSERT_EQ(DAO数据库::打开数据库(path, kPw), 0);
    }
    void TearDown() override { DAO数据库::关闭数据库(); }
    dao::Database &db() { return DAO数据库::db(); }

    QTemporaryDir dir;
    QString path;
};

} // namespace transfer_test

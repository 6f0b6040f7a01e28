// The window on a database opened for reading only: the title says so and closing writes
// nothing, so no failure can be shown for the closing steps.
#include "form1_fixture.h"

#include "platform/paths.h"
#include "store/record_ops.h"

#include <QCryptographicHash>

namespace {

QByteArray digest(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256) : QByteArray();
}

struct ReadOnlyFlag {
    ReadOnlyFlag() { qjb::setReadOnlyData(true); }
    ~ReadOnlyFlag() { qjb::setReadOnlyData(false); }
};

} // namespace

TEST_F(Form1Test, AReadOnlyRunSaysSoInItsTitleAndStoresNothingWhenClosing)
{
    int gone = 0;
    withDatabase([&] {
        gone = 新建文件记录(0, QStringLiteral("删掉"), 2, QStringLiteral("b"));
        // Marking the record deleted gives closing something it could purge; it must still be
        // there afterwards.
        DAO数据库::db().Execute(QStringLiteral("update 晴笺簿 set 删除=True where ID=?"), {gone});
    });
    const QString db = app + qjb::kDatabaseFile;
    const QByteArray before = digest(db);
    {
        // The flag lives only inside this block, so the later withDatabase reads with writable
        // data again.
        ReadOnlyFlag readOnly;
        // The window is made before start so its title can be checked first.
        make();
        EXPECT_TRUE(form->windowTitle().endsWith(QStringLiteral("(只读)"))) << form->windowTitle().toStdString();
        ASSERT_TRUE(start(500, 300));
        form->close();
        // Closing still closes the database even though it stores nothing.
        EXPECT_FALSE(DAO数据库::已打开());
    }
    EXPECT_TRUE(ui.messages.empty()) << ui.messages.front().text.toStdString();
    EXPECT_TRUE(ui.reports.empty());
    EXPECT_EQ(digest(db), before);
    withDatabase([&] {
        dao::Recordset rs = DAO数据库::db().OpenRecordset(QStringLiteral("select ID from 晴笺簿 where ID=?"), {gone});
        EXPECT_FALSE(rs.Eof()) << "the flagged entry stays restorable";
        // A width of 0 shows the window's size was not saved on closing.
        EXPECT_EQ(读数值设置(QStringLiteral("窗口w")), 0);
    });
}

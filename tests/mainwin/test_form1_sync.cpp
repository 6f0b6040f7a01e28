// The window with a sync folder: what another machine wrote is listed, the user's edits go out
// (the last ones when the window closes), and a save never writes over a text changed elsewhere.
#include "form1_fixture.h"

#include "content/content_area.h"
#include "controls/vlist.h"
#include "mainwin/resource_area.h"
#include "mainwin/sync_runner.h"
#include "platform/paths.h"
#include "settings/sync_setting.h"
#include "store/record_ops.h"
#include "store/template_db.h"
#include "sync/sync.h"

#include <QDir>
#include <QLineEdit>

namespace {

// A card of the other machine's database, by name: its text, or a null string when none.
QString cardText(const QString &db, const QString &name)
{
    dao::Database other = dao::DBEngine::OpenDatabase(db, false, true, QStringLiteral(";pwd=") + kFormPassword);
    dao::Recordset rs =
        other.OpenRecordset(QStringLiteral("select 内容 from 晴笺簿 where 名称=? and 删除=0"), {name});
    return rs.RecordCount() ? rs.Fields(QStringLiteral("内容")).Value().toString() : QString();
}

void addCard(const QString &db, const QString &name, const QString &text)
{
    dao::Database other = dao::DBEngine::OpenDatabase(db, false, false, QStringLiteral(";pwd=") + kFormPassword);
    other.Execute(QStringLiteral("INSERT INTO 晴笺簿 (目录ID, 名称, 内容, 图标, 删除, 修改日期) "
                                 "VALUES (0, ?, ?, 2, 0, '2026-12-14 10:00:00')"),
                  {name, text});
}

} // namespace

class SyncInWindow : public Form1Test
{
  protected:
    void SetUp() override
    {
        Form1Test::SetUp();
        ASSERT_TRUE(shared.isValid() && peerDir.isValid());
        peer = peerDir.path() + QStringLiteral("/通讯数据.TX5");
        ASSERT_TRUE(QFile::copy(app + QStringLiteral("原始数据.TX5"), peer));
    }
    bool exchangePeer()
    {
        qjbsync::Report r;
        qjbsync::Options o;
        o.password = kFormPassword;
        const bool ok = qjbsync::exchange(peer, shared.path(), &r, o);
        EXPECT_TRUE(ok) << r.error.toStdString();
        return ok;
    }
    QStringList listed() const
    {
        QStringList names;
        for (const auto &e : form->resource->entries())
            names << e.name;
        return names;
    }

    QTemporaryDir shared, peerDir;
    QString peer;
};

TEST_F(SyncInWindow, CardsFromAnotherMachineAreListedAndTheLastEditGoesOutAtClose)
{
    addCard(peer, QStringLiteral("李四"), QStringLiteral("电话:010-1234 5678"));
    ASSERT_TRUE(exchangePeer());
    withDatabase([] { ASSERT_GT(新建文件记录(0, QStringLiteral("张三"), 2, QStringLiteral("第一行")), 0); });
    ASSERT_TRUE(settings::setSyncFolder(shared.path()));

    ASSERT_TRUE(start());
    ASSERT_NE(form->sync, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([this] { return listed().contains(QStringLiteral("李四")); }, 15000))
        << "the other machine's card is listed without any step of the user";

    // An edit typed just before closing still reaches the other machine.
    ASSERT_TRUE(form->resource->selectListEntryWithText(QStringLiteral("张三")));
    QTest::mouseClick(form->Picture1, Qt::LeftButton, {}, QPoint(100, 93 + 8));
    ASSERT_FALSE(form->Picture1->Text->isHidden());
    form->Picture1->Text->setText(QStringLiteral("电话:139 0000 1111"));
    form->close();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !form->isVisible(); }, 15000)) << "closing waits for the exchange";
    EXPECT_FALSE(form->sync->running());
    form.reset();
    DAO数据库::关闭数据库();

    ASSERT_TRUE(exchangePeer());
    EXPECT_EQ(cardText(peer, QStringLiteral("张三")).trimmed(), QStringLiteral("电话:139 0000 1111"));
    EXPECT_EQ(cardText(peer, QStringLiteral("李四")).trimmed(), QStringLiteral("电话:010-1234 5678"));
}

TEST_F(SyncInWindow, ASaveOverATextChangedElsewhereKeepsThatTextInACopy)
{
    int card = 0;
    withDatabase([&card] { card = 新建文件记录(0, QStringLiteral("王五"), 2, QStringLiteral("第一行\r\n第二行")); });
    ASSERT_GT(card, 0);
    ASSERT_TRUE(start());
    ASSERT_TRUE(form->resource->selectListEntryWithText(QStringLiteral("王五")));
    ASSERT_EQ(form->Picture1->CurrentCardId(), card);

    // Another program (or a merge from another machine) changes the card while it is shown.
    {
        dao::Database other = dao::DBEngine::OpenDatabase(app + qjb::kDatabaseFile, false, false,
                                                          QStringLiteral(";pwd=") + kFormPassword);
        other.Execute(QStringLiteral("UPDATE 晴笺簿 SET 内容=? WHERE ID=?"), {QStringLiteral("别处写的\r\n第二行"), card});
    }
    QTest::mouseClick(form->Picture1, Qt::LeftButton, {}, QPoint(100, 93 + 20 + 8));
    ASSERT_EQ(form->Picture1->TextTag, QStringLiteral("2"));
    form->Picture1->Text->setText(QStringLiteral("这里改的"));
    form->Picture1->保存();

    EXPECT_EQ(读文件内容(card).trimmed(), QStringLiteral("第一行\r\n这里改的")) << "the user's edit is stored";
    ASSERT_FALSE(ui.messages.empty());
    EXPECT_TRUE(ui.messages.back().text.contains(QStringLiteral("已在别处被修改")));
    ASSERT_TRUE(QTest::qWaitFor([this] {
        return listed().filter(QStringLiteral("王五 (冲突 ")).size() == 1;
    }, 5000)) << listed().join(u',').toStdString();
    const QString copy = listed().filter(QStringLiteral("王五 (冲突 ")).first();
    EXPECT_TRUE(form->resource->selectListEntryWithText(copy));
    EXPECT_EQ(读文件内容(form->Picture1->CurrentCardId()).trimmed(), QStringLiteral("别处写的\r\n第二行"))
        << "the other text is kept, not written over";

    // Unchanged underneath: a save makes no copy.
    const size_t before = ui.messages.size();
    ASSERT_TRUE(form->resource->selectListEntryWithText(QStringLiteral("王五")));
    QTest::mouseClick(form->Picture1, Qt::LeftButton, {}, QPoint(100, 93 + 8));
    form->Picture1->Text->setText(QStringLiteral("再改"));
    form->Picture1->保存();
    EXPECT_EQ(读文件内容(card).trimmed(), QStringLiteral("再改\r\n这里改的"));
    EXPECT_EQ(ui.messages.size(), before);
    EXPECT_EQ(listed().filter(QStringLiteral("王五 (冲突 ")).size(), 1);
}

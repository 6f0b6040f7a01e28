/*
 * Builds each test's world from scratch: SetUp creates a template database in a fresh temporary
 * directory, opens it through DAO数据库, and gives a ContentArea a TestHost and a RecordingOpener.
 * Tests then read what the area asked of the host and the opener from their public fields. Helpers
 * make a card record and enter its name in the host's list, open and draw a card, read back stored
 * content or any column of its row, and click body rows or press keys on the area's edit box.
 * TearDown deletes the area and only then closes the database.
 */
#pragma once
// A records database, a content area on an offscreen window, and a host and opener that
// record what the area asks of the rest of the program.

#include "content/content_area.h"
#include "content/content_host.h"
#include "content/field_types.h"
#include "content/open_value.h"
#include "recording_ui.h"
#include "engine/dao_database.h"
#include "store/record_ops.h"
#include "store/template_db.h"
#include "widget_test_env.h"

#include <QLineEdit>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

// Answers every query and keeps every value the area sets in public fields, so a test can seed
// entries and page beforehand and check path, selected, helpSteps and listSteps afterwards.
class TestHost : public ContentHost
{
  public:
    QString pathText() const override { return path; }
    void setPathText(const QString &text) override { path = text; }
    QString searchText() const override { return search; }
    void setListEntryText(int id, const QString &name) override { entries[id] = name; }
    // QMap::key returns the first id whose name equals text, or the default 0 when none does, so
    // an entry kept under id 0 could never be found.
    bool hasListEntryWithText(const QString &text) const override { return entries.key(text, 0) != 0; }
    bool selectListEntryWithText(const QString &text) override
    {
        if (entries.key(text, 0) == 0)
            return false;
        // A match is only recorded in selected; nothing is shown or moved.
        selected << text;
        return true;
    }
    int shownPage() const override { return page; }
    void scrollHelpPage(int delta) override { helpSteps << delta; }
    void scrollResourceList(int delta) override { listSteps << delta; }

    QString path, search;
    QMap<int, QString> entries;
    QStringList selected;
    // Stays -1 until a test sets it; ScrollBarAndWheel sets 1, and the area then sends a wheel
    // over the body to scrollHelpPage while its own bar stays put.
    int page = -1;
    QList<int> helpSteps, listSteps;
};

class RecordingOpener : public content::ValueOpener
{
  public:
    bool openUrl(const QUrl &url) override
    {
        // Every call reports success and only records the request; processes and processFileName
        // return empty results.
        urls << url.toString();
        return true;
    }
    bool startProgram(const QString &program, const QStringList &arguments) override
    {
        // Program and arguments become one '|'-joined string, e.g. "p" with {"a", "b"} is recorded
        // as "p|a|b".
        programs << program + u'|' + arguments.join(u'|');
        return true;
    }
    QVector<content::RunningProcess> processes() override { return {}; }
    QString processFileName(qint64) override { return {}; }
    QStringList urls, programs;
};

class ContentTest : public ::testing::Test
{
  protected:
    static constexpr int kW = 600;
    static constexpr int kH = 413; // 15 rows, and room below the status line

    void SetUp() override
    {
        // A failed ASSERT here skips the test body, but TearDown still runs, where deleting a null
        // area does nothing.
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("通讯数据.TX5"));
        const QString password = QStringLiteral("q]舟7桦岭雁R花草树木");
        QString why;
        // why receives the reason a creation fails and is printed with the assertion.
        ASSERT_TRUE(store::createTemplate(path, password, &why)) << why.toStdString();
        ASSERT_EQ(DAO数据库::打开数据库(path, password), 0);
        area = new ContentArea(&host);
        auto rec = std::make_unique<RecordingOpener>();
        // The raw pointer is taken before ownership moves into the area, so opener stays usable
        // only while area exists.
        opener = rec.get();
        area->setOpener(std::move(rec));
        area->setFieldTypes(content::读取项表());
        area->setColours(0x0000C0, 0x404040);
        area->resize(kW, kH);
        area->show();
        // Drops anything recorded while the area was being built, so every test starts with no
        // messages.
        ui.clear();
    }
    void TearDown() override
    {
        delete area;
        DAO数据库::关闭数据库();
    }

    int newCard(const QString &name, const QString &content, int parent = 0)
    {
        // The record is created with placeholder content "x", then 更新文件 writes the real content;
        // the name also goes into host.entries so the area finds the card in the host's list.
        const int id = 新建文件记录(parent, name, 2, QStringLiteral("x"));
        更新文件(id, QString(), -1, content);
        host.entries[id] = name;
        return id;
    }
    void open(int id)
    {
        area->打开内容(id);
        area->显示();
    }
    QString stored(int id) { return 读文件内容(id); }
    QVariant column(int id, const QString &name)
    {
        // Reads the column straight from table 晴笺簿, bypassing the area; a missing row gives an
        // invalid QVariant.
        dao::Recordset rs = DAO数据库::db().OpenRecordset(QStringLiteral("select * from 晴笺簿 where ID=?"), {id});
        return rs.RecordCount() ? rs.Fields(name).Value() : QVariant();
    }
    // A click on row k of the body, right of any text.
    void clickRow(int k, int x = 560 - 176) { QTest::mouseClick(area, Qt::LeftButton, {}, QPoint(x, 93 + 20 * k + 8)); }
    // Keys go to the edit box area->Text, not to the area, so a line must already be in edit.
    void key(int k) { QTest::keyClick(area->Text, static_cast<Qt::Key>(k)); }

    QTemporaryDir dir;
    qjb::test::RecordingUi ui;
    TestHost host;
    ContentArea *area = nullptr;
    RecordingOpener *opener = nullptr;
};

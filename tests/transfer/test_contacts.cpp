// Contacts in and out: a labelled value read the same by the window, the HTML page and the
// vCard export; vCard files of other programs read without losing a property.

#include "content/card_model.h"
#include "content/field_types.h"
#include "content/open_value.h"
#include "engine/dao_database.h"
#include "recording_opener.h"
#include "recording_ui.h"
#include "store/record_ops.h"
#include "store/template_db.h"
#include "transfer/file_import.h"
#include "transfer/page_export.h"
#include "transfer/vcard_export.h"
#include "transfer/vcard_import.h"

#include <QBuffer>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{

const QString kPw = QStringLiteral("库密码");

class Contacts : public ::testing::Test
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

    // The content of every live card under folder, by its path of names.
    QMap<QString, QString> cards(int folder = 0, const QString &prefix = QString())
    {
        QMap<QString, QString> out;
        QList<std::tuple<int, QString, int, QString>> rows;
        dao::Recordset rs = db().OpenRecordset(
            QStringLiteral("select ID,名称,图标,内容 from 晴笺簿 where 目录ID=? and 删除=False"), {folder});
        for (; !rs.Eof(); rs.MoveNext())
            rows.append({rs.Fields(QStringLiteral("ID")).Value().toInt(),
                         rs.Fields(QStringLiteral("名称")).Value().toString().trimmed(),
                         rs.Fields(QStringLiteral("图标")).Value().toInt(),
                         rs.Fields(QStringLiteral("内容")).Value().toString().trimmed()});
        rs.Close();
        for (const auto &[id, name, icon, content] : rows) {
            if (icon < 2)
                out.insert(cards(id, prefix + name + u'/'));
            else
                out.insert(prefix + name, content);
        }
        return out;
    }

    QTemporaryDir dir;
    QString path;
    qjb::test::RecordingUi ui;
};

// A card's part of the page: the links in it as "href text".
QStringList linksOfCard(const QString &page, const QString &name)
{
    const qsizetype at = page.indexOf(QStringLiteral("<h3>") + name + QStringLiteral("</h3>"));
    if (at < 0)
        return {QStringLiteral("no card ") + name};
    const QString part = page.mid(at, page.indexOf(QStringLiteral("</li>"), at) - at);
    static const QRegularExpression link(QStringLiteral("<a href=\"([^\"]*)\">([^<]*)</a>"));
    QStringList out;
    for (auto it = link.globalMatch(part); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out << m.captured(1) + u' ' + m.captured(2);
    }
    return out;
}

// The properties of the contact whose FN is name, unfolded, as "NAME;PARAMS:value".
QStringList propsOfContact(QByteArray vcf, const QString &name)
{
    vcf.replace("\r\n ", "");
    QStringList props;
    bool in = false;
    for (const QString &l : QString::fromUtf8(vcf).split(QStringLiteral("\r\n"))) {
        if (l == QStringLiteral("BEGIN:VCARD"))
            props.clear();
        else if (l == QStringLiteral("FN:") + name)
            in = true;
        else if (l == QStringLiteral("END:VCARD") && in)
            return props;
        else
            props << l;
    }
    return {QStringLiteral("no contact ") + name};
}

std::string shown(const QStringList &l)
{
    return l.join(QStringLiteral(" | ")).toStdString();
}

} // namespace

// One rule for where a value ends: a telephone value runs on across single blanks between groups
// of digits and stops at the next label, a double blank or a word; both colons make a label.
// The window's click, the page's link and the vCard's TEL say the same number.
TEST_F(Contacts, AValueIsTheSameInTheWindowThePageAndTheVcard)
{
    struct Phone {
        QString value, tel;
    };
    struct Case {
        QString line;
        QList<Phone> phones;
        QString qq; // a QQ value in the line, when it has one
    };
    const QList<Case> cases = {
        {QStringLiteral("手机:+86 139 0000 1111"), {{QStringLiteral("+86 139 0000 1111"), QStringLiteral("tel:+8613900001111")}}, {}},
        {QStringLiteral("电话:010-6234 5678"), {{QStringLiteral("010-6234 5678"), QStringLiteral("tel:010-62345678")}}, {}},
        {QStringLiteral("电话:(010) 6234 5678 张三"), {{QStringLiteral("(010) 6234 5678"), QStringLiteral("tel:(010)62345678")}}, {}},
        {QStringLiteral("电话:010 6234  分机 8"), {{QStringLiteral("010 6234"), QStringLiteral("tel:0106234")}}, {}},
        {QStringLiteral("电话:123 手机:456"),
         {{QStringLiteral("123"), QStringLiteral("tel:123")}, {QStringLiteral("456"), QStringLiteral("tel:456")}},
         {}},
        {QStringLiteral("电话:139 0000 1111手机:456"),
         {{QStringLiteral("139 0000 1111"), QStringLiteral("tel:13900001111")}, {QStringLiteral("456"), QStringLiteral("tel:456")}},
         {}},
        {QStringLiteral("电话：010-6234 5678 QQ：12345"),
         {{QStringLiteral("010-6234 5678"), QStringLiteral("tel:010-62345678")}},
         QStringLiteral("12345")},
        {QStringLiteral("传真：88 qq：777"), {{QStringLiteral("88"), QStringLiteral("tel:88")}}, QStringLiteral("777")},
    };
    for (int i = 0; i < cases.size(); ++i)
        新建文件记录(0, QStringLiteral("卡%1").arg(i), 2, cases[i].line);
    QBuffer page, vcf;
    page.open(QIODevice::WriteOnly);
    vcf.open(QIODevice::WriteOnly);
    ASSERT_TRUE(transfer::exportHtml(db(), page, {}).ok);
    ASSERT_TRUE(transfer::exportVcard(db(), vcf, {}).ok);
    const QString html = QString::fromUtf8(page.data());
    const QVector<content::FieldType> table = content::读取项表();
    for (int i = 0; i < cases.size(); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.line.toStdString());
        // The window.
        const content::LineLayout l =
            content::scanLine(c.line, c.line, table, 0, 0, 0, [](const QString &s) { return int(s.size()); });
        QStringList windowPhones, windowTels, windowQq, pagePhones, vcardPhones, vcardQq;
        for (const content::HitArea &a : l.areas) {
            if (a.Software == QStringLiteral("ＱＱ")) {
                windowQq << a.FullValue;
                continue;
            }
            windowPhones << a.FullValue;
            qjb::test::RecordingOpener opener;
            content::处理打开(a, opener);
            windowTels << opener.urls;
        }
        QStringList phones, tels, links;
        for (const Phone &p : c.phones) {
            phones << p.value;
            tels << p.tel;
            links << p.tel + u' ' + p.value;
        }
        const QString qq = c.qq.isEmpty() ? QString() : c.qq;
        EXPECT_EQ(shown(windowPhones), shown(phones));
        EXPECT_EQ(shown(windowTels), shown(tels));
        EXPECT_EQ(shown(windowQq), qq.toStdString());
        // The page.
        EXPECT_EQ(shown(linksOfCard(html, QStringLiteral("卡%1").arg(i))), shown(links));
        // The vCard.
        for (const QString &p : propsOfContact(vcf.data(), QStringLiteral("卡%1").arg(i))) {
            if (p.startsWith(QStringLiteral("TEL")))
                vcardPhones << p.section(u':', 1);
            else if (p.startsWith(QStringLiteral("IMPP")))
                vcardQq << p.section(u':', -1);
        }
        EXPECT_EQ(shown(vcardPhones), shown(phones));
        EXPECT_EQ(shown(vcardQq), qq.toStdString());
    }
}

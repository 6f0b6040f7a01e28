// Contacts in and out: a labelled value read the same by the window, the HTML page and the
// vCard export; vCard files of other programs read without losing a property.

#include "fresh_database.h"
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
#include "transfer/transfer_files.h"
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

using transfer_test::kPw;

// Each test gets a new template database that the fixture opens as the program's database and
// closes in TearDown.
class Contacts : public transfer_test::FreshDatabase
{
  protected:
    // The content of every live card under folder, by its path of names.
    QMap<QString, QString> cards(int folder = 0, const QString &prefix = QString())
    {
        QMap<QString, QString> out;
        // The rows are collected first and the recordset is closed before any recursion, so only
        // one recordset is open at a time while cards() walks into subfolders.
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
            // Rows with an icon below 2 are walked as folders, with their name and a slash added
            // to the prefix. Other rows count as cards, keyed by their full path. For example,
            // card 张三 in folder "同学, 旧" inside 朋友 becomes "朋友/同学, 旧/张三". Names and contents are
            // trimmed.
            if (icon < 2)
                out.insert(cards(id, prefix + name + u'/'));
            else
                out.insert(prefix + name, content);
        }
        return out;
    }

    qjb::test::RecordingUi ui;
};

// A card's part of the page: the links in it as "href text".
QStringList linksOfCard(const QString &page, const QString &name)
{
    // A missing card yields the one-item list "no card NAME", so the comparison fails and shows
    // which card it was.
    const qsizetype at = page.indexOf(QStringLiteral("<h3>") + name + QStringLiteral("</h3>"));
    if (at < 0)
        return {QStringLiteral("no card ") + name};
    // The part runs from the card's heading to the next </li>. If none follows, the length is
    // negative and mid takes the rest of the page.
    const QString part = page.mid(at, page.indexOf(QStringLiteral("</li>"), at) - at);
    static const QRegularExpression link(QStringLiteral("<a href=\"([^\"]*)\">([^<]*)</a>"));
    QStringList out;
    // Each link gives its href and its text. For example, <a href="tel:123">123</a> becomes
    // "tel:123 123".
    for (auto it = link.globalMatch(part); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out << m.captured(1) + u' ' + m.captured(2);
    }
    return out;
}

// The properties of the contact whose FN is name, unfolded, as "NAME;PARAMS:value".
QStringList propsOfContact(QByteArray vcf, const QString &name)
{
    // Removing each CRLF followed by a blank unfolds continued lines before the text is split at
    // CRLF.
    vcf.replace("\r\n ", "");
    QStringList props;
    bool in = false;
    // Each BEGIN:VCARD clears the list, so it holds only the current contact's lines. The FN line
    // is left out. Lines are returned at the END of the contact whose FN matched.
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
    // A contact that was not found gives a marker line, so the failure names it.
    return {QStringLiteral("no contact ") + name};
}

std::string shown(const QStringList &l)
{
    // Lists are joined into one string so that a failed EXPECT_EQ prints both lists whole.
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
    // One line of a card, with the phone values the scan should find in order, each value's tel
    // URL, and any QQ value.
    struct Case {
        QString line;
        QList<Phone> phones;
        QString qq; // a QQ value in the line, when it has one
    };
    // In these cases a double blank ends a value ("010 6234  分机 8" gives "010 6234"), and so does
    // a word ("张三"). A label right after digits starts a new value ("1111手机:456"). The full-width
    // colon also makes a label, as in "QQ：12345". Each tel URL drops the blanks, e.g.
    // "tel:0106234".
    const QList<Case> cases = {
        {QStringLiteral("手机:+86 139 0000 1111"),
         {{QStringLiteral("+86 139 0000 1111"), QStringLiteral("tel:+8613900001111")}},
         {}},
        {QStringLiteral("电话:010-6234 5678"),
         {{QStringLiteral("010-6234 5678"), QStringLiteral("tel:010-62345678")}},
         {}},
        {QStringLiteral("电话:(010) 6234 5678 张三"),
         {{QStringLiteral("(010) 6234 5678"), QStringLiteral("tel:(010)62345678")}},
         {}},
        {QStringLiteral("电话:010 6234  分机 8"), {{QStringLiteral("010 6234"), QStringLiteral("tel:0106234")}}, {}},
        {QStringLiteral("电话:123 手机:456"),
         {{QStringLiteral("123"), QStringLiteral("tel:123")}, {QStringLiteral("456"), QStringLiteral("tel:456")}},
         {}},
        {QStringLiteral("电话:139 0000 1111手机:456"),
         {{QStringLiteral("139 0000 1111"), QStringLiteral("tel:13900001111")},
          {QStringLiteral("456"), QStringLiteral("tel:456")}},
         {}},
        {QStringLiteral("电话：010-6234 5678 QQ：12345"),
         {{QStringLiteral("010-6234 5678"), QStringLiteral("tel:010-62345678")}},
         QStringLiteral("12345")},
        {QStringLiteral("传真：88 qq：777"), {{QStringLiteral("88"), QStringLiteral("tel:88")}}, QStringLiteral("777")},
    };
    // There is one card per case, named 卡0, 卡1 and so on, in the root folder with icon 2. The page
    // and vCard checks find the card by that name.
    for (int i = 0; i < cases.size(); ++i)
        新建文件记录(0, QStringLiteral("卡%1").arg(i), 2, cases[i].line);
    QBuffer page, vcf;
    page.open(QIODevice::WriteOnly);
    vcf.open(QIODevice::WriteOnly);
    // Both exports of the whole database go into memory buffers with default options.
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
            // Areas for the full-width ＱＱ software are collected as QQ values. Every other area is
            // taken as a phone, and the opener records the URL that 处理打开 asks it to open.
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
        // Joining an empty list gives an empty string, so a case without QQ expects no QQ area at
        // all.
        EXPECT_EQ(shown(windowQq), qq.toStdString());
        // The page.
        EXPECT_EQ(shown(linksOfCard(html, QStringLiteral("卡%1").arg(i))), shown(links));
        // The vCard.
        for (const QString &p : propsOfContact(vcf.data(), QStringLiteral("卡%1").arg(i))) {
            // A TEL property's value is everything after its first colon and must equal the
            // displayed phone value. For IMPP only the part after the last colon, the QQ number,
            // is compared.
            if (p.startsWith(QStringLiteral("TEL")))
                vcardPhones << p.section(u':', 1);
            else if (p.startsWith(QStringLiteral("IMPP")))
                vcardQq << p.section(u':', -1);
        }
        EXPECT_EQ(shown(vcardPhones), shown(phones));
        EXPECT_EQ(shown(vcardQq), qq.toStdString());
    }
}

// Every property of the files other programs write lands as a labelled line, in the folder its
// CATEGORIES names; what cannot be kept is named.
TEST_F(Contacts, EveryVcardPropertyLandsAsALine)
{
    // Each case names a file under the test data's vcard folder, the cards it should produce keyed
    // by path, and the items expected in notKept.
    const struct {
        const char *file;
        QMap<QString, QString> cards;
        QStringList notKept;
    } cases[] = {
        {"rfc6350-example.vcf",
         {{QStringLiteral("Simon Perreault"),
           QStringLiteral(
               "生日：--0203\r\n纪念日：20090808T1430-0500\r\nGENDER：M\r\nLANG：fr\r\nLANG：en\r\n单位：Viagenie\r\n"
               "地址：Suite D2-630, 2875 Laurier, Quebec, QC, G1V 2M2, Canada\r\n"
               "办公电话:+1-418-656-9254;ext=102\r\n办公视频短信手机:+1-418-262-6501\r\n"
               "邮件:simon.perreault@viagenie.ca\r\n坐标：46.772673,-71.282945\r\n"
               "密钥：http://www.viagenie.ca/simon.perreault/simon.asc\r\nTZ：-0500\r\n网址:http://nomis80.org")}},
         {}},
        {"rfc2426-examples.vcf",
         {{QStringLiteral("Frank Dawson"),
           QStringLiteral("单位：Lotus Development Corporation\r\n"
                          "地址：6544 Battleford Drive, Raleigh, NC, 27613-3502, U.S.A.\r\n"
                          "短信办公电话:+1-919-676-9515\r\n办公传真:+1-919-676-9564\r\n邮件:Frank_Dawson@Lotus.com\r\n"
                          "邮件:fdawson@earthlink.net\r\n网址:http://home.earthlink.net/~fdawson")},
          {QStringLiteral("TRAVEL AGENT/Mr. John Quinlan Public Esq."),
           QStringLiteral("昵称：Robbie\r\n单位：ABC, Inc.\r\n部门：North American Division/Marketing\r\n"
                          "职务：Director, Research and Development\r\n角色：Programmer\r\n生日：1996-04-15\r\n"
                          "住宅电话:+1-213-555-1234\r\n寻呼电话:+1-213-555-7777\r\nXMPP：alice@example.com\r\n"
                          "QQ:123456\r\n坐标：37.386013;-122.082932\r\n分组：INTERNET\r\nX-ABC-VIDEO：MPEG2\r\n"
                          "This fax number is operational 0800 to 1715\r\n EST, Mon-Fri.")}},
         {QStringLiteral("PHOTO（Mr. John Quinlan Public Esq.）")}},
        {"phone-v21-quoted-printable.vcf",
         {{QStringLiteral("张三"),
           QStringLiteral("手机:13900001111\r\n住宅电话:010-62345678\r\n办公传真:010-62345679\r\n"
                          "地址：中国北京某路1号\r\n邮编：100000\r\n第一行\r\n第二行")}},
         {QStringLiteral("PHOTO（张三）")}},
        {"gbk.vcf",
         {{QStringLiteral("李四"),
           QStringLiteral(
               "单位：示例科技有限公司\r\n部门：研发部\r\n职务：工程师\r\n生日：1990-01-02\r\n办公电话:010-12345678\r\n"
               "手机:13800000000\r\n邮件:lisi@example.com\r\n地址：中国北京市海淀区中关村大街1号\r\n"
               "邮编：100080\r\n微信：lisi_wx")},
          {QStringLiteral("王小明"), QStringLiteral("电话:123")}},
         {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const QString name = QString::fromUtf8(c.file);
        const transfer::FileImportResult r =
            transfer::importFile(db(), QStringLiteral(QJB_TEST_DATA "/vcard/") + name, {0, name, false});
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        // A CATEGORIES value appears as the first part of the path, as in "TRAVEL AGENT/Mr. John
        // Quinlan Public Esq.".
        const QMap<QString, QString> got = cards(r.folderId);
        // The keys are compared first, so a missing or extra card shows up on its own before the
        // contents are checked.
        EXPECT_EQ(got.keys(), c.cards.keys());
        for (const QString &card : c.cards.keys())
            EXPECT_EQ(got.value(card).toStdString(), c.cards.value(card).toStdString()) << card.toStdString();
        EXPECT_EQ(r.notKept, c.notKept);
        // The closing message names them.
        EXPECT_EQ(transfer::importedMessage(r, name).contains(QStringLiteral("项未能导入：")), !c.notKept.isEmpty());
        for (const QString &what : c.notKept)
            EXPECT_TRUE(transfer::importedMessage(r, name).contains(what));
    }
}

// Our own vCard export read back: the same folders and cards, the same lines; a line of more
// than one value comes back as it was, and a web address as a URI.
TEST_F(Contacts, OurVcardExportReadsBackIntoTheSameTree)
{
    const int friends = 新建文件夹记录(0, QStringLiteral("朋友"));
    // The folder name contains a comma and a blank, and it must come back unchanged through the
    // vCard.
    const int inner = 新建文件夹记录(friends, QStringLiteral("同学, 旧"));
    // This card mixes a line with two labelled values, a value followed by a word, an address with
    // a full-width colon and a line with no label. The card must come back byte for byte.
    const QString zhang =
        QStringLiteral("电话:123\r\n手机:+86 139 0000 1111\r\n邮件:a@b.cn\r\nQQ:12345\r\n地址：北京市 海淀区\r\n"
                       "办公电话:010-2\r\n住宅手机:3\r\n电话:1 手机:2\r\n公司电话:010-1 总机\r\n随便一行");
    新建文件记录(inner, QStringLiteral("张三"), 2, zhang);
    新建文件记录(friends, QStringLiteral("李四"), 2, QStringLiteral("网址:www.a.cn"));
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    ASSERT_TRUE(transfer::exportVcard(db(), out, {}).ok);
    EXPECT_TRUE(out.data().contains("URL:http://www.a.cn\r\n")) << out.data().toStdString();
    const QString file = dir.filePath(QStringLiteral("回.vcf"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(out.data());
    f.close();
    // The file is read back into a new root folder named 回, beside the cards it was exported from.
    const transfer::FileImportResult r = transfer::importFile(db(), file, {0, QStringLiteral("回"), false});
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.entries, 4);
    const QMap<QString, QString> got = cards(r.folderId);
    // The paths start inside the import folder, so the exported tree rebuilt there has the same
    // names one level down.
    EXPECT_EQ(got.keys(), (QStringList{QStringLiteral("朋友/同学, 旧/张三"), QStringLiteral("朋友/李四")}));
    EXPECT_EQ(got.value(QStringLiteral("朋友/同学, 旧/张三")).toStdString(), zhang.toStdString());
    EXPECT_EQ(got.value(QStringLiteral("朋友/李四")), QStringLiteral("网址:http://www.a.cn"));
}

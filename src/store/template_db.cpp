/*
 * Builds a new, empty records database. schemaStatements supplies the tables and index, and
 * defaultFieldTypes supplies the starter rows for 项. createTemplate creates the file, runs both
 * inside one transaction, then commits and closes it. Colours are packed by RGB with red in the
 * low byte, so RGB(0, 143, 158) stores 0 + 143·256 + 158·65536 = 10391296. A dao::EngineError from
 * any step is caught and turned into false with its text.
 */
#include "store/template_db.h"

#include "engine/engine.h"
#include "engine/transaction.h"

namespace store {

// Returns a new list on each call, in the order the rows are inserted. The caller's string fills
// the software of the three web-address rows only. Phone, fax and mobile share one software
// string, the three mail rows share another, and the last six rows use a single space.
std::vector<DefaultFieldType> defaultFieldTypes(const QString &web)
{
    const QString phone = QStringLiteral("电话"), mail = QStringLiteral("邮件"), blank = QStringLiteral(" ");
    return {
        {QStringLiteral("电话:"), phone, RGB(0, 143, 158), RGB(255, 0, 255)},
        {QStringLiteral("传真:"), phone, RGB(0, 152, 0), RGB(255, 152, 0)},
        {QStringLiteral("手机:"), phone, RGB(176, 118, 0), RGB(176, 118, 255)},
        {QStringLiteral("http://"), web, RGB(255, 0, 0), RGB(0, 0, 255)},
        {QStringLiteral("网址:"), web, RGB(255, 0, 0), RGB(0, 0, 255)},
        {QStringLiteral("http:"), web, RGB(255, 0, 0), RGB(0, 0, 255)},
        {QStringLiteral("邮件:"), mail, RGB(0, 125, 100), RGB(130, 255, 0)},
        {QStringLiteral("E-mail:"), mail, RGB(0, 125, 100), RGB(130, 255, 0)},
        {QStringLiteral("Mail:"), mail, RGB(0, 125, 100), RGB(130, 255, 0)},
        {QStringLiteral("QQ:"), QStringLiteral("ＱＱ"), RGB(100, 145, 0), RGB(255, 0, 0)},
        {QStringLiteral("文件:"), QStringLiteral("文件"), RGB(134, 0, 131), RGB(0, 0, 255)},
        {QStringLiteral("地址："), blank, RGB(0, 0, 255), RGB(255, 0, 0)},
        {QStringLiteral("邮编："), blank, RGB(0, 0, 255), RGB(255, 0, 0)},
        {QStringLiteral("区号："), blank, RGB(0, 0, 255), RGB(255, 0, 0)},
        {QStringLiteral("隶属："), blank, RGB(0, 0, 255), RGB(255, 0, 0)},
        {QStringLiteral("年代："), blank, RGB(0, 0, 255), RGB(255, 0, 0)},
        {QStringLiteral("著者："), blank, RGB(0, 0, 255), RGB(255, 0, 0)},
    };
}

// The statements run in the order given, so the index has to come after the 晴笺簿 table it is built
// on.
QStringList schemaStatements()
{
    return {
        QStringLiteral("CREATE TABLE 晴笺簿 (ID INTEGER PRIMARY KEY AUTOINCREMENT, 目录ID LONG, 子目录ID LONG, "
                       "名称 TEXT(255) COLLATE NOCASE, 内容 LONGTEXT COLLATE NOCASE, 图标 LONG DEFAULT 0, "
                       "删除 BIT DEFAULT 0, 修改日期 DATETIME)"),
        // Serves the folder listing: one folder's live entries by time, without touching the rows.
        QStringLiteral("CREATE INDEX 晴笺簿_列表 ON 晴笺簿 (目录ID, 删除, 修改日期, 图标, 名称)"),
        QStringLiteral("CREATE TABLE 设置 (名称 TEXT(255) COLLATE NOCASE, 内容 LONGTEXT COLLATE NOCASE)"),
        QStringLiteral("CREATE TABLE 项 (名称 TEXT(255) COLLATE NOCASE, 软件 TEXT(255) COLLATE NOCASE, 色彩 LONG, "
                       "提示色 LONG)"),
    };
}

bool createTemplate(const QString &path, const QString &password, QString *error)
{
    try {
        // The connect string fixes the locale settings and appends the password as given.
        dao::Database db =
            dao::DBEngine::CreateDatabase(path, QStringLiteral(";LANGID=0x0404;CP=950;COUNTRY=0;pwd=") + password);
        // Commit is reached only after every schema statement and default row has executed without
        // throwing.
        dao::Transaction transaction(db);
        for (const QString &sql : schemaStatements())
            db.Execute(sql);
        // A template cannot know the user's browser; the keyword opens web addresses with the desktop's.
        for (const DefaultFieldType &t : defaultFieldTypes(QStringLiteral("网页"))) {
            // Values are bound by position in the column order label, software, colour,
            // hintColour.
            db.Execute(QStringLiteral("INSERT INTO 项 (名称, 软件, 色彩, 提示色) VALUES (?, ?, ?, ?)"),
                       {t.label, t.software, t.colour, t.hintColour});
        }
        transaction.commit();
        db.Close();
        return true;
    } catch (const dao::EngineError &e) {
        // error is optional: a null pointer only drops the message, and the result is still false.
        if (error)
            *error = e.text;
        return false;
    }
}

} // namespace store

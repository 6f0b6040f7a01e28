#pragma once
// Cards as vCard 4.0 contacts, for address books and phones.

#include "engine/engine.h"
#include "transfer/export_tree.h"

#include <QHash>
#include <QString>

class QIODevice;

namespace transfer
{

// A text value escaped as vCard wants it: backslash, comma, semicolon and line breaks.
QString vcardText(const QString &value);

struct VcardResult {
    bool ok = false;
    QString error;
    long long contacts = 0;
    int withheld = 0; // locked folders left out for want of their password
    QList<UnopenedValue> unopened;
};
// One contact per card that holds a contact field. Lines are read as the window reads them
// (content/field_scan.h), so a value ends where its link in the window ends. Each contact value
// gives a property: 电话 gives TEL (cell when the label names 手机, fax 传真, pager 寻呼, else
// voice; work or home besides when it names 办公, 单位 or 工作, 住宅 or 家), 邮件 EMAIL, the web kind URL (http:// put
// before a value without a scheme), ＱＱ IMPP, a label starting with 地址 ADR with the rest of the line. A line with
// any other text goes whole to NOTE as well (an import drops the properties such a line holds). FN is the card's name,
// CATEGORIES its folder path. Lines end with CR LF, long lines are folded at 75 bytes.
VcardResult exportVcard(dao::Database &db, QIODevice &out, const ExportScope &scope);

} // namespace transfer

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
// One contact per card that holds a contact field. The field types' kinds decide the property:
// 电话 gives TEL (cell when the label names 手机, fax when it names 传真, else voice), 邮件 EMAIL,
// the web kind URL, ＱＱ IMPP, a label starting with 地址 ADR; every other line goes to NOTE.
// FN is the card's name. Lines end with CR LF, long lines are folded at 75 bytes.
VcardResult exportVcard(dao::Database &db, QIODevice &out, const ExportScope &scope);

} // namespace transfer

#pragma once
// Contacts from vCard 3.0 and 4.0 files (a phone's or address book's export) as cards.

#include "engine/engine.h"
#include "transfer/text_import.h"

#include <QByteArray>
#include <QString>

namespace transfer
{

// True when the bytes look like vCard text (the first line that is not empty is BEGIN:VCARD).
bool looksLikeVcard(const QByteArray &bytes);

struct VcardImportResult {
    bool ok = false;
    QString error; // names the line when the file is at fault
    int line = 0;
    long long cards = 0;
};
// Each contact becomes a card in folderId (0: the top level) named from FN (else N), whose lines
// use the labels of the field types of the matching kinds: telephone, mobile, fax, e-mail, web,
// QQ, address; NOTE lines as they are. The whole file is read first and written in one
// transaction: a damaged file imports nothing.
VcardImportResult importVcard(dao::Database &db, const QByteArray &bytes, int folderId);

} // namespace transfer

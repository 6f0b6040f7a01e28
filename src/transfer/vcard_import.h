#pragma once
// Contacts from vCard 3.0 and 4.0 files (a phone's or address book's export) as cards.

#include "engine/engine.h"
#include "transfer/text_import.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace transfer
{

// True when the bytes look like vCard text (the first line that is not empty is BEGIN:VCARD).
bool looksLikeVcard(const QByteArray &bytes);

struct VcardImportResult {
    bool ok = false;
    QString error; // names the line when the file is at fault
    int line = 0;
    long long cards = 0;
    long long folders = 0; // made for CATEGORIES
    QStringList notKept;   // what could not be kept, as "PHOTO（张三）"
};
// vCard 2.1 (quoted-printable values included), 3.0 and 4.0, each value read in the encoding
// its CHARSET names. Each contact becomes a card named from FN (else N: a Chinese name family
// and given name together, any other in its own order with blanks) in the folder CATEGORIES
// names under folderId (0: the top level), made as needed. Every property is a labelled line:
// TEL, EMAIL, URL, IMPP (QQ), ADR and its postal code take the labels of the field types of
// their kinds (a telephone's work, home or other kind goes before the label as a word when no
// field type has it); NICKNAME, ORG and its units, TITLE, ROLE, BDAY, ANNIVERSARY, GEO, other
// messengers and X- properties get a label of their own; NOTE lines stay as they are. Empty
// properties give no line; binary values (PHOTO and the like) are named in notKept. The file's
// version, program, UID and REV are not kept. The whole file is read first and written in one
// transaction: a damaged file imports nothing.
VcardImportResult importVcard(dao::Database &db, const QByteArray &bytes, int folderId);

} // namespace transfer

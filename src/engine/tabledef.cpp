// Table definitions: the fields of a table with Jet's type numbers; creating, renaming and
// changing tables and their fields.

#include "engine/engine_internal.h"

namespace dao {

// Once appended, the connection's cached schema facts are dropped and the table is renamed in the
// database; before that only the local name changes. name_ is updated last in both cases.
void TableDef::setName(const QString &name)
{
    if (appended_) {
        Connection &c = checked(conn_);
        conn_->forgetSchemaFacts();
        runAll(c, QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(quoteIdentifier(name_), quoteIdentifier(name)),
               {});
    }
    name_ = name;
}

// Before appending, returns the pending list built here; afterwards it reads the fields back from
// the database on each call.
std::vector<Field> TableDef::Fields() const
{
    if (!appended_)
        return pending_;
    return tableFields(checked(conn_), name_);
}

// Checks only that the type lies from dbBoolean to dbMemo; the field joins no table until
// AppendField.
Field TableDef::CreateField(const QString &name, int type, int size) const
{
    if (type < dbBoolean || type > dbMemo)
        fail(errSyntax, QStringLiteral("无效的字段类型：%1").arg(type));
    Field f;
    f.Name = name;
    f.Type = type;
    f.Size = size;
    return f;
}

// Before appending, a name already pending in any letter case is refused. Afterwards the column is
// added at once, and any clash is left to the ALTER statement.
void TableDef::AppendField(const Field &f)
{
    if (!appended_) {
        for (const Field &p : pending_) {
            if (p.Name.compare(f.Name, Qt::CaseInsensitive) == 0)
                fail(errFieldExists, QStringLiteral("字段已定义：%1").arg(f.Name));
        }
        pending_.push_back(f);
        return;
    }
    Connection &c = checked(conn_);
    runAll(c,
           QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
               .arg(quoteIdentifier(name_), quoteIdentifier(f.Name), declOfJetType(f.Type, f.Size)),
           {});
}

void TableDef::DeleteField(const QString &name)
{
    if (!appended_) {
        // Removes every pending field that matches in any letter case; no match does nothing.
        std::erase_if(pending_, [&](const Field &p) { return p.Name.compare(name, Qt::CaseInsensitive) == 0; });
        return;
    }
    Connection &c = checked(conn_);
    runAll(c, QStringLiteral("ALTER TABLE %1 DROP COLUMN %2").arg(quoteIdentifier(name_), quoteIdentifier(name)),
           {});
}

void TableDef::RenameField(const QString &oldName, const QString &newName)
{
    if (!appended_) {
        for (Field &p : pending_) {
            // Matches exactly, letter case included, and renames every match.
            if (p.Name == oldName)
                p.Name = newName;
        }
        return;
    }
    Connection &c = checked(conn_);
    runAll(c,
           QStringLiteral("ALTER TABLE %1 RENAME COLUMN %2 TO %3")
               .arg(quoteIdentifier(name_), quoteIdentifier(oldName), quoteIdentifier(newName)),
           {});
}

} // namespace dao

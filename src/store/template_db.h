#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace store {

struct DefaultFieldType {
    QString label, software;
    int colour, hintColour;
};

constexpr int RGB(int r, int g, int b)
{
    return r + 256 * g + 65536 * b;
}

// The field types a new user starts with, in table order. webSoftware fills the three web rows.
std::vector<DefaultFieldType> defaultFieldTypes(const QString &webSoftware);

// Writes an empty records database with the three tables and the default field types.
// False, with the reason, when the file exists already or cannot be written.
bool createTemplate(const QString &path, const QString &password, QString *error = nullptr);

// The schema statements, for tests and tools that build databases of their own.
QStringList schemaStatements();

} // namespace store

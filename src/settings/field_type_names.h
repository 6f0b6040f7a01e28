#pragma once
// Texts of the settings page that are rules rather than widgets.

#include <QString>

namespace settings {

// An answer of the name box as a field-type label: line breaks removed, blanks trimmed.
QString 整理名称(const QString &answer);

// A chosen program as a field type's software. The value is later started without a shell,
// the software split like a command line, so a path with blanks or quotes is quoted.
QString 软件路径文本(const QString &programPath);

// Colours are kept as 0x00BBGGRR.
qint32 colourValue(int r, int g, int b);

} // namespace settings

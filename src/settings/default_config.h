#pragma once
// The default field types: the seventeen rows a user can return to, the web rows bound to the
// desktop's default browser.

#include "content/card_model.h"

#include <QString>
#include <QVector>

namespace settings {

// The command stored as the web rows' software: the browser's open command without its quote
// characters and without its first "%1"; "http://" when no browser is registered.
QString 浏览器命令();

// The open command as the web rows keep it. A quoted program path with blanks keeps its
// quotes, so that it is still started as one path.
QString 整理浏览器命令(const QString &openCommand);

// Writes the seventeen rows (other labels stay) and returns table 项 as it now is.
QVector<content::FieldType> 替换成默认配置();

} // namespace settings

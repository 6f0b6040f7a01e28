#pragma once
// What the modify-menu help page and the help page say, and where the help captions sit.

#include <QPoint>
#include <QString>
#include <QStringList>

namespace qjb {

// Page indexes of Picture2.
enum Page { 设置页 = 0, 修改页 = 1, 任务页 = 2, 帮助页 = 3 };

QString modifyHelpHeader();
// One caption per modify-menu entry, in menu order.
const QStringList &modifyHelpCaptions();
// Caption i (from 0) with the page's scroll bar at v.
inline QPoint modifyHelpCaptionPos(int i, int v) { return {32, 44 * i - 6 * v + 66}; }
inline constexpr int kModifyHelpScrollMax = 60;

// What an empty top level shows in the content area, and the help page keeps: how to make a
// folder and a card, the modify menu, the main keys and the file that holds the data.
QString startText(const QString &databaseFile);
// Its few most needed lines, for a window too small for all of it.
QString shortStartText(const QString &databaseFile);

QString helpTitle();
// The eight numbered tips, separated by empty lines.
QString helpText();

} // namespace qjb

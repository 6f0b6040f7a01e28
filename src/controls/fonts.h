#pragma once
// The interface fonts: 宋体 and 黑体 where installed, else an installed CJK font.

#include <QFont>

namespace qjb {

QFont 宋体(double pointSize = 9);
QFont 黑体(double pointSize = 9);

// The family chosen for each; empty only when no font at all is installed.
QString songFamily();
QString heiFamily();

} // namespace qjb

#pragma once
// Smallest and largest size a window can be dragged to.

#include <QWidget>

namespace qjb
{

// Sizes in pixels. The largest size applies only when both of its sides are non-zero; otherwise the
// window may grow as far as the system lets it.
void SetWindowLimits(QWidget *window, int maxWidth, int maxHeight, int minWidth, int minHeight);
// Puts back the limits the window had before SetWindowLimits.
void ReleaseWindowLimits(QWidget *window);

} // namespace qjb

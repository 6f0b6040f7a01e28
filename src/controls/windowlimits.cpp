/*
 * Applies size limits to a widget and keeps its earlier limits in two dynamic properties so that
 * they can be restored. The properties exist only between SetWindowLimits and ReleaseWindowLimits,
 * and their presence decides both whether a set call saves the old limits and whether a release
 * acts.
 */
#include "controls/windowlimits.h"

#include <QVariant>

#include <algorithm>

namespace qjb
{

namespace
{

constexpr const char *kOldMin = "qjbOldMinimumSize";
constexpr const char *kOldMax = "qjbOldMaximumSize";

} // namespace

void SetWindowLimits(QWidget *window, int maxWidth, int maxHeight, int minWidth, int minHeight)
{
    if (!window)
        return;
    // Setting the limits twice must not lose what the window had before the first time.
    if (!window->property(kOldMin).isValid()) {
        window->setProperty(kOldMin, window->minimumSize());
        window->setProperty(kOldMax, window->maximumSize());
    }
    // Negative minimums become 0.
    window->setMinimumSize(std::max(minWidth, 0), std::max(minHeight, 0));
    // A maximum below the minimum is raised to it. A zero on either side, such as 100 by 0, leaves
    // the maximum open.
    if (maxWidth != 0 && maxHeight != 0)
        window->setMaximumSize(std::max(maxWidth, minWidth), std::max(maxHeight, minHeight));
    else
        window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

void ReleaseWindowLimits(QWidget *window)
{
    if (!window || !window->property(kOldMin).isValid())
        return;
    window->setMinimumSize(window->property(kOldMin).toSize());
    window->setMaximumSize(window->property(kOldMax).toSize());
    // Clearing the properties lets a later set record the limits of that moment.
    window->setProperty(kOldMin, QVariant());
    window->setProperty(kOldMax, QVariant());
}

} // namespace qjb

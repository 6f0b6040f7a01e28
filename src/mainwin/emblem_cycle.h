#pragma once
// The emblem's animation state, kept in Timer1's tag as six digits: frame, then phase.

#include <QPoint>
#include <QString>

namespace qjb {

inline constexpr int kEmblemFrameSize = 43;
inline constexpr int kEmblemFrames = 25;
inline constexpr int kEmblemCycle = 193; // ticks until the animation starts over

// One tick: advances the tag and returns the frame to draw now, or -1 in a pause.
int emblemTick(QString &tag);
// Top left of a frame in the 5 by 5 sheet.
QPoint emblemFrameOrigin(int frame);

} // namespace qjb

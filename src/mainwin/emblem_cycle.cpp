/*
 * Moves the emblem through eight phases. Phases 0 to 2 each show frames 0 to 23; phase 4 shows 24
 * down to 0; phases 5 and 6 show 23 down to 0; phases 3 and 7 are pauses of 24 ticks each.
 */
#include "mainwin/emblem_cycle.h"

namespace qjb {

int emblemTick(QString &tag)
{
    int f = tag.left(3).toInt();
    int p = tag.mid(3, 3).toInt();
    const int drawn = (p == 3 || p == 7) ? -1 : f;
    f = p < 4 ? f + 1 : f - 1;
    if (f == 24) {
        f = p == 3 ? 24 : 0;
        ++p;
    }
    if (f == -1) {
        f = 23;
        ++p;
    }
    if (p == 8) {
        p = 0;
        f = 0;
    }
    tag = QStringLiteral("%1%2").arg(f, 3, 10, QLatin1Char('0')).arg(p, 3, 10, QLatin1Char('0'));
    return drawn;
}

QPoint emblemFrameOrigin(int frame)
{
    return {(frame % 5) * kEmblemFrameSize, (frame / 5) * kEmblemFrameSize};
}

} // namespace qjb

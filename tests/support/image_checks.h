// Checks on images drawn at two densities.
#pragma once

#include <QImage>
#include <QPainter>

#include <cstdlib>

namespace qjb::test {

// The image laid on white, so that see-through pixels compare by what they show.
inline QImage onWhite(const QImage &img)
{
    QImage out(img.size(), QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter p(&out);
    p.drawImage(0, 0, img);
    return out;
}

// How many pixels of a 2x image differ clearly from a smooth enlargement of its 1x image.
// A picture drawn anew has edges of its own that an enlargement blurs.
inline int pixelsApartFromEnlargement(const QImage &one, const QImage &two)
{
    const QImage a = onWhite(two);
    const QImage b = onWhite(one).scaled(two.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    int differ = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            differ += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q)) > 60;
        }
    return differ;
}

// Of the pixels where a 2x picture (at `at2` in `two`) shows detail of its own, opaque and
// unlike its 1x pixel (at `at1` in `one`): how many, and how many a render at `target`
// (device pixels) shows exactly. `size` is in 1x pixels.
struct Probe {
    int detail = 0, same = 0;
};

inline Probe probeDouble(const QImage &render, QPoint target, const QImage &one, QPoint at1, const QImage &two, QPoint at2,
                         QSize size)
{
    Probe r;
    for (int y = 0; y < 2 * size.height(); ++y)
        for (int x = 0; x < 2 * size.width(); ++x) {
            const QRgb d = two.pixel(at2 + QPoint(x, y));
            if (qAlpha(d) != 255 || d == one.pixel(at1 + QPoint(x / 2, y / 2)))
                continue;
            ++r.detail;
            r.same += (render.pixel(target + QPoint(x, y)) & 0xFFFFFF) == (d & 0xFFFFFF);
        }
    return r;
}

} // namespace qjb::test

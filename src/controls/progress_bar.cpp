/*
 * Draws a framed percentage bar. Its geometry and its shown value are worked out in twips by free
 * functions, and paintEvent turns them into pixels at 15 twips to the pixel. progressBarLayout
 * turns the widget size into the border lines, frame, trough, fill origin and caption box.
 * progressShown turns minimum, maximum and value into the caption and the fill width. The widget
 * rebuilds the layout on each resize through 显示 and the shown value on set值 through 绘进度, while
 * paintEvent only reads what they stored.
 */
#include "controls/progress_bar.h"

#include "controls/fonts.h"

#include <QApplication>
#include <QPainter>

#include <cmath>

static void loadControlImages()
{
    // Q_INIT_RESOURCE cannot be used inside a namespace, so it sits in this file-level helper; it
    // registers the resource the fill image is loaded from.
    Q_INIT_RESOURCE(images);
}

namespace qjb
{

namespace
{

constexpr int kTwips = 15;
constexpr int kTroughTwips = 255;

QRect toPixels(const QRect &t)
{
    // Integer division truncates, so 1400 twips becomes 93 pixels.
    return QRect(t.x() / kTwips, t.y() / kTwips, t.width() / kTwips, t.height() / kTwips);
}

} // namespace

QString formatHashDot0(double x)
{
    // One decimal, halves away from zero, and no digit before the point when the whole part is 0.
    const double rounded = std::round(std::abs(x) * 10.0) / 10.0;
    // QString::number gives "0.5" for 0.5 and "45.0" for 45; removing a leading '0' turns the
    // first into ".5", and "10.0" keeps its digits.
    QString s = QString::number(rounded, 'f', 1);
    if (s.startsWith(u'0'))
        s.remove(0, 1);
    // The sign returns only for a nonzero rounded value, so -0.04 prints ".0" and not "-.0".
    if (x < 0 && rounded != 0.0)
        s.prepend(u'-');
    return s;
}

std::optional<ProgressShown> progressShown(int minimum, int maximum, int value, int fullTwips)
{
    if (minimum == maximum)
        return std::nullopt;
    // Example: minimum 0, maximum 200 and value 50 give f = 0.25 and the caption 已完成：25.0%.
    const double f = double(value - minimum) / double(maximum - minimum);
    ProgressShown s;
    s.caption = QStringLiteral("已完成：") + formatHashDot0(100.0 * f) + u'%';
    // The fill stays inside its trough however far the value runs.
    s.fillTwips = std::clamp(int(fullTwips * f) - 50, 0, std::max(fullTwips - 50, 0));
    return s;
}

ProgressBarLayout progressBarLayout(int widthTwips, int heightTwips)
{
    ProgressBarLayout l;
    // The 20-twip margin keeps the right and bottom edges inside the widget; each of the right and
    // bottom lines runs 2 twips past the corner.
    const int a = widthTwips - 20, b = heightTwips - 20;
    l.lines[0] = QLine(0, 0, a, 0);
    l.lines[1] = QLine(0, 0, 0, b);
    l.lines[2] = QLine(a, 0, a, b + 2);
    l.lines[3] = QLine(0, b, a + 2, b);
    l.frame = QRect(60, 75, a - 100, b - 120);
    l.trough = QRect(75, 240, a - 250, kTroughTwips);
    l.fill = QRect(105, 270, 0, kTroughTwips - 60);
    l.caption = QRect(75, 240 + kTroughTwips + 60, a - 250, 255);
    // Example: a 200 by 80 pixel control is 3000 by 1200 twips, so a = 2980 and the trough and
    // full fill width is 2730.
    l.fullTwips = l.trough.width();
    return l;
}

ProgressBar::ProgressBar(QWidget *parent) : QWidget(parent)
{
    loadControlImages();
    m_fill = QImage(QStringLiteral(":/images/progress_fill.png"));
    setFont(宋体(9));
    // The smallest size is 1400 by 1000 twips.
    setMinimumSize((1400 + kTwips - 1) / kTwips, (1000 + kTwips - 1) / kTwips);
    resize(200, 80);
    // Builds the layout at once, so the first value shown already has a trough width to scale
    // against.
    显示();
}

void ProgressBar::显示()
{
    m_layout = progressBarLayout(width() * kTwips, height() * kTwips);
    绘进度();
}

void ProgressBar::set标题(const QString &title)
{
    m_title = title;
    // A new title only repaints, because the title changes neither the layout nor the value.
    update();
}

void ProgressBar::set值(int v)
{
    m_value = v;
    绘进度();
}

void ProgressBar::绘进度()
{
    const auto shown = progressShown(m_min, m_max, m_value, m_layout.fullTwips);
    // When minimum equals maximum, the previous caption and fill stay on screen.
    if (!shown)
        return;
    m_caption = shown->caption;
    m_fillTwips = shown->fillTwips;
    update();
}

void ProgressBar::resizeEvent(QResizeEvent *)
{
    显示();
}

void ProgressBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QPalette pal = palette();
    const QColor shadow = pal.color(QPalette::Dark), light = pal.color(QPalette::Light);

    // The sunken border of the control.
    auto px = [](const QLine &l) { return QLine(l.p1() / kTwips, l.p2() / kTwips); };
    p.setPen(shadow);
    p.drawLine(px(m_layout.lines[0]));
    p.drawLine(px(m_layout.lines[1]));
    p.setPen(light);
    p.drawLine(px(m_layout.lines[2]));
    p.drawLine(px(m_layout.lines[3]));

    // The frame with its caption broken into the top line.
    const QRect frame = toPixels(m_layout.frame);
    const QFontMetrics fm(font());
    p.setFont(font());
    const int titleWidth = m_title.isEmpty() ? 0 : fm.horizontalAdvance(m_title) + 4;
    // The frame's top line runs through the middle of the title's height, so the title sits on
    // that line.
    const int top = frame.top() + fm.height() / 2;
    p.setPen(shadow);
    p.drawRect(frame.left(), top, frame.width() - 1, frame.bottom() - top);
    p.setPen(light);
    p.drawRect(frame.left() + 1, top + 1, frame.width() - 1, frame.bottom() - top);
    if (titleWidth > 0) {
        // Filling the title's box with the window colour blanks out the frame line where the text
        // goes.
        p.fillRect(QRect(frame.left() + 6, frame.top(), titleWidth, fm.height()), pal.color(QPalette::Window));
        p.setPen(pal.color(QPalette::WindowText));
        p.drawText(QRect(frame.left() + 8, frame.top(), titleWidth, fm.height()), Qt::AlignVCenter, m_title);
    }

    // The trough, its fill and the caption below.
    const QRect trough = toPixels(m_layout.trough);
    p.fillRect(trough, pal.color(QPalette::Base));
    p.setPen(shadow);
    p.drawRect(trough.adjusted(0, 0, -1, -1));
    // Only the width depends on the value; the fill's position and height come from the layout.
    const QRect fill(m_layout.fill.x() / kTwips, m_layout.fill.y() / kTwips, m_fillTwips / kTwips,
                     m_layout.fill.height() / kTwips);
    if (fill.width() > 0) {
        // If the fill image did not load, a plain highlight colour takes its place.
        if (m_fill.isNull())
            p.fillRect(fill, pal.color(QPalette::Highlight));
        else
            p.drawImage(fill, m_fill);
    }
    p.setPen(pal.color(QPalette::WindowText));
    p.drawText(toPixels(m_layout.caption), Qt::AlignLeft | Qt::AlignVCenter, m_caption);
}

} // namespace qjb

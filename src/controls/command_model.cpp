/*
 * Derives the skinned button's colour set from scheme 2, 3 or 4 or from the system palette, finds
 * a caption's access key and turns it into an Alt shortcut, places caption and picture inside the
 * button, and keeps the press, hover, space-key and check state that the widget drives. The colour
 * helpers shift or lighten each channel and clamp it to 0..255. computeCommandColours sets a
 * scheme's face and edge colours first and derives base from the face last. layoutCommand measures
 * the caption with the same flags that painting uses, and each CommandBehaviour method answers yes
 * or no so that the caller knows whether to repaint, raise an event or count a click.
 */
#include "controls/command_model.h"

#include <QFontMetrics>
#include <QKeySequence>
#include <QShortcut>
#include <QWidget>

#include <algorithm>

namespace qjb
{

namespace
{

int clampChannel(int v)
{
    return std::clamp(v, 0, 255);
}

} // namespace

QColor 色偏(const QColor &c, int n, bool soft)
{
    // Integer division truncates toward zero, so a soft offset of -64 becomes -32 and 31 becomes
    // 15.
    if (soft)
        n /= 2;
    return QColor(clampChannel(c.red() + n), clampChannel(c.green() + n), clampChannel(c.blue() + n));
}

QColor 蓝权色偏(const QColor &c, int n, bool soft)
{
    if (soft)
        n /= 2;
    // Only blue is scaled by its own value: with n = 48 and blue 96 the blue step is 48 * 96 / 192
    // = 24, while red and green each gain 48; a blue of 0 stays 0.
    return QColor(clampChannel(c.red() + n), clampChannel(c.green() + n), clampChannel(c.blue() + n * c.blue() / 192));
}

QColor 提亮(const QColor &c, int k)
{
    // Maps 0 to k and 255 to 255 in a straight line; with k = 176 a channel of 0 becomes 176, and
    // 128 becomes 176 + 10112 / 255 = 215.
    auto ch = [k](int v) { return clampChannel(k + v * (255 - k) / 255); };
    return QColor(ch(c.red()), ch(c.green()), ch(c.blue()));
}

QColor 灰度(const QColor &c)
{
    // The + 0.5 rounds to the nearest value before the cast, and alpha is kept, while the other
    // helpers build an opaque colour.
    const int g = clampChannel(int(0.3 * c.red() + 0.59 * c.green() + 0.11 * c.blue() + 0.5));
    return QColor(g, g, g, c.alpha());
}

CommandColours computeCommandColours(const CommandColourInput &in)
{
    CommandColours k;
    const QPalette &sys = in.system;
    const bool soft = in.soft;
    // Both lambdas write into k by reference, and derivedShading reads k.face, so it must run
    // after the face is set.
    auto systemSelection = [&] {
        k.selection = sys.color(QPalette::Active, QPalette::Highlight);
        k.selectionLight = 提亮(k.selection, 176);
    };
    auto derivedShading = [&] {
        k.light = 色偏(k.face, 31, soft);
        k.highlight = 色偏(k.face, 47, soft);
        k.shadow = 色偏(k.face, -64, soft);
        k.darkShadow = 色偏(k.face, -192, soft);
    };
    switch (in.scheme) {
    case 2:
        // The hover background replaces the normal one only while hovered and only when it is a
        // valid colour.
        k.face = in.hovered && in.背景提示色.isValid() ? in.背景提示色 : in.背景色;
        k.caption = in.前景色;
        k.hoverCaption = in.前景提示色.isValid() ? in.前景提示色 : in.前景色;
        derivedShading();
        // The selection is the face darkened by 128 (64 when soft), and the light selection is the
        // face itself.
        k.selection = 色偏(k.face, -128, soft);
        k.selectionLight = k.face;
        break;
    case 3:
        // Scheme 3 uses a fixed grey set for these fields, whatever the input colours; soft still
        // affects base below.
        k.face = QColor(192, 192, 192);
        k.caption = k.hoverCaption = Qt::black;
        k.light = QColor(223, 223, 223);
        k.highlight = Qt::white;
        k.shadow = QColor(128, 128, 128);
        k.darkShadow = Qt::black;
        k.selection = QColor(0, 0, 128);
        k.selectionLight = QColor(173, 173, 209);
        break;
    case 4:
        k.face = in.parentBackground;
        k.caption = k.hoverCaption = in.parentText;
        derivedShading();
        systemSelection();
        break;
    default: // 1 and anything unknown: the system's colours
        k.face = sys.color(QPalette::Active, QPalette::Button);
        k.caption = k.hoverCaption = sys.color(QPalette::Active, QPalette::ButtonText);
        k.light = sys.color(QPalette::Active, QPalette::Midlight);
        k.highlight = sys.color(QPalette::Active, QPalette::Light);
        k.shadow = sys.color(QPalette::Active, QPalette::Dark);
        k.darkShadow = sys.color(QPalette::Active, QPalette::Shadow);
        systemSelection();
        break;
    }
    // Runs for every scheme from the final face; for example, face (192,192,192) gives
    // (240,240,240), because blue gains 48 * 192 / 192 = 48.
    k.base = 蓝权色偏(k.face, 48, soft);
    return k;
}

QShortcut *makeAccessShortcut(QWidget *owner, const QString &caption)
{
    const QChar key = accessKeyOf(caption);
    if (key.isNull())
        return nullptr;
    // accessKeyOf lower-cases the key and it is upper-cased here, so "&save" yields Alt+S; the
    // shortcut is a child of owner.
    return new QShortcut(QKeySequence(QStringLiteral("Alt+") + key.toUpper()), owner);
}

QChar accessKeyOf(const QString &caption)
{
    // Stops one short of the end so that caption[i + 1] is always in range, so a trailing lone &
    // finds no key.
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != u'&')
            continue;
        // A doubled && is skipped as a pair, so "A&&B&C" returns 'c'.
        if (caption[i + 1] == u'&') {
            ++i;
            continue;
        }
        return caption[i + 1].toLower();
    }
    return QChar();
}

int commandTextFlags()
{
    return Qt::AlignCenter | Qt::TextWordWrap | Qt::TextShowMnemonic;
}

CommandLayout layoutCommand(QSize size, int type, const QString &caption, const QFont &font, QSize picture,
                            int position)
{
    CommandLayout l;
    const QRect client(QPoint(0, 0), size);
    // Types 7 to 13 get a 3-pixel focus inset and all others get 4; a 75x23 button of type 1 gets
    // a 67x15 focus rect at (4,4).
    const int inset = type >= 7 && type <= 13 ? 3 : 4;
    l.focus = client.adjusted(inset, inset, -inset, -inset);

    const QFontMetrics fm(font);
    auto measure = [&](int width) {
        if (caption.isEmpty())
            return QSize(0, 0);
        // The width is held at 1 or more, so a picture wider than the focus rect never gives a
        // zero or negative bound; an empty caption measures 0x0.
        return fm.boundingRect(QRect(0, 0, std::max(width, 1), 10000), commandTextFlags(), caption).size();
    };
    const int w = size.width(), h = size.height();
    auto centred = [&](QSize s) { return QRect(QPoint((w - s.width()) / 2, (h - s.height()) / 2), s); };

    const bool hasPicture = !picture.isEmpty();
    // Here the caption and picture are each centred in the whole client area on their own and may
    // overlap.
    if (!hasPicture || position == PicBehind || caption.isEmpty()) {
        l.caption = centred(measure(l.focus.width()));
        if (hasPicture)
            l.picture = centred(picture);
        return l;
    }

    constexpr int besideGap = 4;
    constexpr int stackGap = 2;
    if (position == PicLeft || position == PicRight) {
        // The pair is centred as one group: with w = 100, a picture 16 wide and text 40 wide,
        // total is 60 and left is 20, so PicLeft puts the picture at x 20 and the text at x 40.
        const QSize text = measure(l.focus.width() - picture.width() - besideGap);
        const int total = picture.width() + besideGap + text.width();
        const int left = (w - total) / 2;
        const int picX = position == PicLeft ? left : left + text.width() + besideGap;
        const int textX = position == PicLeft ? left + picture.width() + besideGap : left;
        l.picture = QRect(QPoint(picX, (h - picture.height()) / 2), picture);
        l.caption = QRect(QPoint(textX, (h - text.height()) / 2), text);
    } else {
        // Any position other than 0, 1 or 4 stacks; only PicAbove puts the picture on top, and
        // every other value puts it below.
        const QSize text = measure(l.focus.width());
        const int total = picture.height() + stackGap + text.height();
        const int top = (h - total) / 2;
        const int picY = position == PicAbove ? top : top + text.height() + stackGap;
        const int textY = position == PicAbove ? top + picture.height() + stackGap : top;
        l.picture = QRect(QPoint((w - picture.width()) / 2, picY), picture);
        l.caption = QRect(QPoint((w - text.width()) / 2, textY), text);
    }
    return l;
}

void CommandBehaviour::flip()
{
    // Only check buttons change value.
    if (check)
        value = !value;
}

void CommandBehaviour::press(int button)
{
    pressButton = button;
    // A right press is recorded but never shows the button pressed.
    if (button != Right)
        pressedLook = true;
}

bool CommandBehaviour::release(int button, bool inside)
{
    if (button != Right)
        pressedLook = false;
    // A press that began with another button, or a release outside, never clicks; pressButton is
    // reset in every case.
    const bool click = button == Left && pressButton == Left && enabled && inside;
    pressButton = NoButton;
    if (click)
        flip();
    return click;
}

bool CommandBehaviour::move(int buttons, bool inside)
{
    // Moves with the right button, the middle button or several buttons held change nothing.
    if (buttons != NoButton && buttons != Left)
        return false;
    if (!inside) {
        pressedLook = false;
        return false;
    }
    if (buttons == Left) {
        // Dragging back in shows the pressed look only if the press began with the left button.
        pressedLook = pressButton == Left;
        return false;
    }
    if (hovered)
        return false;
    hovered = true;
    return true;
}

bool CommandBehaviour::hoverTick(bool inside)
{
    // Leaving also drops the pressed look.
    if (inside || !hovered)
        return false;
    hovered = false;
    pressedLook = false;
    return true;
}

void CommandBehaviour::spacePress()
{
    spaceDown = true;
    pressedLook = true;
}

bool CommandBehaviour::spaceRelease()
{
    // A release without a space press is ignored; a disabled button still loses its pressed look
    // but does not click.
    if (!spaceDown)
        return false;
    spaceDown = false;
    pressedLook = false;
    if (!enabled)
        return false;
    flip();
    return true;
}

bool CommandBehaviour::keyClick()
{
    if (!enabled)
        return false;
    flip();
    return true;
}

} // namespace qjb

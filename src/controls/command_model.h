#pragma once
// The skinned button's colours, layout and input rules, kept apart from painting so that they can be
// checked without a screen.

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QRect>
#include <QString>

class QShortcut;
class QWidget;

namespace qjb
{

// Colour + n on each channel, clamped; the soft look halves every offset.
QColor 色偏(const QColor &c, int n, bool soft = false);
// The same, but the blue channel gets n * blue / 192 instead of n.
QColor 蓝权色偏(const QColor &c, int n, bool soft = false);
// Moves each channel c to k + c * (255 - k) / 255.
QColor 提亮(const QColor &c, int k);
// 0.3 red + 0.59 green + 0.11 blue on all three channels.
QColor 灰度(const QColor &c);

struct CommandColours {
    QColor face, caption, hoverCaption;
    QColor light, highlight, shadow, darkShadow;
    QColor selection, selectionLight;
    QColor base; // the type-3 gradient's starting colour
};

struct CommandColourInput {
    int scheme = 1; // 色彩配置 1..4
    bool soft = false;
    bool hovered = false;
    QColor 背景色, 背景提示色, 前景色, 前景提示色;
    QPalette system;                     // the system's button colours (scheme 1)
    QColor parentBackground, parentText; // the host's colours (scheme 4)
};

CommandColours computeCommandColours(const CommandColourInput &in);

// The access key: the character after the first single "&", lower-cased; "&&" is a literal "&".
// A null QChar when there is none.
QChar accessKeyOf(const QString &caption);

// An Alt+key shortcut on the widget for the caption's access key; nullptr when there is none.
QShortcut *makeAccessShortcut(QWidget *owner, const QString &caption);

struct CommandLayout {
    QRect focus, caption, picture;
};

// Picture positions of 图的位置.
enum PicturePosition { PicLeft = 0, PicRight = 1, PicAbove = 2, PicBelow = 3, PicBehind = 4 };

CommandLayout layoutCommand(QSize size, int type, const QString &caption, const QFont &font, QSize picture,
                            int position);

// Text flags the caption is measured and drawn with.
int commandTextFlags();

// Mouse, key and check rules of the skinned button. The widget feeds it what happened and acts on the
// answers; tests drive it directly.
class CommandBehaviour
{
  public:
    enum Button { NoButton = 0, Left = 1, Right = 2, Middle = 4 };

    bool enabled = true;
    bool check = false;   // 复选
    bool value = false;   // 复选值
    bool hovered = false; // from the first move over the button until the hover timer sees it gone
    bool focused = false;
    bool pressedLook = false;
    int pressButton = NoButton; // the button that started the last press
    bool spaceDown = false;

    // 0 normal, 2 pressed; a checked check button always shows pressed.
    int drawState() const { return pressedLook || (check && value) ? 2 : 0; }

    void press(int button);
    // True when the release makes a click (the check state has then been flipped).
    bool release(int button, bool inside);
    // True when the move makes the button hovered (start the hover timer, raise MouseOver).
    bool move(int buttons, bool inside);
    // True when the hover ended (stop the timer, raise MouseOut).
    bool hoverTick(bool inside);
    void spacePress();
    // True when the release makes a click.
    bool spaceRelease();
    // The access key or a default/cancel key acts as a left click; true when it clicks.
    bool keyClick();

  private:
    void flip();
};

} // namespace qjb

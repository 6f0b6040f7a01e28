#pragma once
// Range, geometry and mouse rules of the scroll bar, apart from any painting, so that
// they can be checked on their own.

#include <QString>

#include <functional>

namespace qjb
{

// CLng: to the nearest whole number, halves to the even neighbour.
int clng(double x);
// Int: the greatest whole number not above x.
int intFloor(double x);

enum class ScrollPart { None, Up, Down, UpUp, DownDown, Thumb, Track };

// Hover and pressed names of each part, as the visual state stores them.
QString hoverName(ScrollPart part);
QString pressedName(ScrollPart part);

struct ScrollGeometry {
    int height = 0;
    bool fourButtons = false;
    int travelTop = 0;
    int travelLength = 0;
    double unit = 0;    // travel length per value
    double cellTop = 0; // start of the current value's cell
    bool fillingThumb = false;
    int thumbTop = 0;    // the 17-high thumb, or the filling thumb's top cap
    int thumbHeight = 0; // 17, or the whole cell for the filling thumb
    int gripTop = 0;
    bool showThumb = false;

    int travelBottom() const { return travelTop + travelLength; }
};

ScrollGeometry scrollGeometry(int height, int min, int max, int value);

// The part under height y.
ScrollPart scrollPartAt(const ScrollGeometry &g, int y);

// The value under height y for track presses and drags, not yet clamped.
int scrollValueAt(const ScrollGeometry &g, int y, int min);

class VScrollState
{
  public:
    int Min() const { return min_; }
    int Max() const { return max_; }
    int Value() const { return value_; }
    int smallChange() const { return small_; }
    int largeChange() const { return large_; }
    bool Enabled() const { return enabled_; }
    const QString &visualState() const { return state_; }
    int height() const { return height_; }

    void setMin(int v);
    void setMax(int v);
    void setValue(int v);
    void setSmallChange(int v) { small_ = v; }
    void setLargeChange(int v) { large_ = v; }
    void setEnabled(bool on);
    void setHeight(int h);

    ScrollGeometry geometry() const { return scrollGeometry(height_, min_, max_, value_); }

    // Mouse input; leftDown and anyDown describe the buttons held during a move.
    void press(int y);
    void move(int y, bool leftDown, bool anyDown);
    void release();
    void repeatTick();
    void hoverLeft();

    // Auto-repeat timer: whether it runs and its current interval.
    bool repeating() const { return repeating_; }
    int repeatInterval() const { return interval_; }

    std::function<void()> onChange; // the Change event
    std::function<void()> onRedraw;

  private:
    void clampValue();
    void changed();
    void redraw();
    void setState(const QString &s);
    int clamp(int v) const { return v < min_ ? min_ : (v > max_ ? max_ : v); }

    int min_ = 1;
    int max_ = 100;
    int value_ = 1;
    int small_ = 1;
    int large_ = 10;
    bool enabled_ = true;
    QString state_;
    int height_ = 34;
    bool repeating_ = false;
    int interval_ = 100; // the first repeat after creation comes sooner
};

} // namespace qjb

#pragma once
// The start-up and shutdown steps that only touch files and the database, so that tests can
// run them without a window.

#include <QRect>
#include <QSize>
#include <QString>

namespace qjb {

// Design client area of the main window, in twips and pixels.
inline constexpr int kTwipsPerPixel = 15;
inline constexpr int kDesignWidthTwips = 5430;
inline constexpr int kDesignHeightTwips = 3300;
inline constexpr int kDesignWidth = kDesignWidthTwips / kTwipsPerPixel;
inline constexpr int kDesignHeight = kDesignHeightTwips / kTwipsPerPixel;
// The smallest window, frame included.
inline constexpr int kMinWindowWidth = 350;
inline constexpr int kMinWindowHeight = 250;

// "璇舸_晴笺簿   5.0.387 版", with "  (只读)" after it when the database cannot be written.
QString windowTitle();

// The first run: copies the template (by default the one in the folder) to the database file
// when only the template is there. True when a copy was made.
bool 复制模板(const QString &appDir, const QString &templateFile = QString());

// The stored window settings as start-up applies them.
struct 窗口设置 {
    qint32 目录色 = 0;
    qint32 内容色 = 0;
    qint32 标题色 = 0;
    int 宽 = 0; // twips; 0 keeps the design width
    int 高 = 0; // twips; 0 keeps the design height
    int 样式 = 0;
    bool 最前面 = false;
};
// Reads them from the open database; missing or odd values fall back as start-up wants.
窗口设置 读窗口设置();
// Only the stored window size (twips, 0 for a side not stored or odd, as 读窗口设置 gives it),
// read from the data file without opening it for writing or keeping it open: the window takes
// its size before it is first shown. 0, 0 when the file is missing or cannot be read.
QSize 读存储窗口尺寸(const QString &databaseFile, const QString &password);

// The smallest client area that reads whole: the status line, the start text of an empty top
// level, the path box and the pages' texts fit (logical pixels, so at every scale factor).
inline constexpr int kReadableWidth = 600;
inline constexpr int kReadableHeight = 380;

// The window's client area when no size of the user's is stored yet: the design size scaled
// to fill about half of the screen's available height, never below the readable size, and
// within the available area (which wins over the readable size on a small screen); centred.
QRect firstStartGeometry(QSize design, const QRect &available);

// A window's frame put on the screen: sides larger than the available area shrink to it, and a
// frame reaching past an edge moves inside. A frame that fits stays where it is.
QRect placeOnScreen(const QRect &frame, const QRect &available);

// The database steps of closing the window: entries deleted and not restored go for good,
// then the window size (twips) and the list style are stored, in one transaction. False when
// something could not be written; the user is told in one message at most, and not at all when
// quiet (the caller has told already that the database cannot be written).
bool 关闭时存储(int widthTwips, int heightTwips, int listStyle, bool quiet = false);

} // namespace qjb

#pragma once
// Picture1: the drawing area of the main window. It paints the skin and the banner, the open
// card's title, lines and status line, and owns the card's scroll bar, the in-place edit box,
// the text-mode frame and the quick-name menu. The main window puts its own controls on it.

#include "content/card_model.h"

#include <QHash>
#include <QPixmap>
#include <QStaticText>
#include <QWidget>

#include <memory>

class ContentHost;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QGroupBox;

namespace qjb
{
class VScroll;
class Command;
} // namespace qjb

namespace content
{
class ValueOpener;
}

class ContentArea : public QWidget
{
    Q_OBJECT
  public:
    explicit ContentArea(ContentHost *host, QWidget *parent = nullptr);
    ~ContentArea() override;

    void setFieldTypes(const QVector<content::FieldType> &table);
    const QVector<content::FieldType> &fieldTypes() const { return fieldTypes_; }
    void setColours(qint32 titleColour, qint32 contentColour);
    qint32 titleColour() const { return titleColour_; }
    qint32 contentColour() const { return contentColour_; }

    void 打开内容(int id);
    // Shows no card: what a card refused by a folder lock leaves.
    void 关闭卡片();
    // Lets go of the card without writing anything, an edit in the box or in text mode
    // included: the file it was read from has been replaced. No card is shown afterwards.
    void 放弃卡片();
    void 显示();
    void 滚动条();
    // Commits the edit box; call before switching cards, searching, page buttons and closing.
    void 保存();
    void 保存内容();
    void 清除();
    // The open card holds an edit that could not be stored; the next save and the close try again.
    bool 有未保存修改() const { return unsavedCardId_ != 0 && unsavedCardId_ == currentCardId_; }
    // Why the last attempt to store it failed.
    const QString &未保存原因() const { return unsavedReason_; }
    int CurrentCardId() const { return currentCardId_; }
    const QString &CardTitle() const { return cardTitle_; }
    const content::CardLines &CardLines() const { return cardLines_; }
    const QVector<content::HitArea> &HitAreas() const { return hitAreas_; }
    int HoverIndex() const { return hoverIndex_; }

    // Shown in the body while no card is open (the window's hint for an empty top level); empty
    // shows nothing. The short form is drawn instead when the area is too small for the text.
    void setStartText(const QString &text, const QString &shortText = QString());
    const QString &startText() const { return startText_; }
    // The form the area has room for now.
    QString shownStartText() const;
    // Where the start text is drawn, word-wrapped.
    QRect startTextRect() const;

    // W, H, g and R of the drawing area as it is now.
    content::AreaGeometry areaGeometry() const { return {width(), height()}; }
    // The content area's rows of the main window's resize table (VScroll1, Frame1, Text4,
    // Command18, the edit box's width and top). The area also calls it on its own resize.
    void layoutFor(int w, int h);

    // Text mode.
    bool textModeShown() const;
    // Text4's text with CR LF between its lines, as a card stores it.
    QString textModeContent() const;
    void enterTextMode();
    // Command18(0) and Command18(1); the page buttons leave text mode through the first.
    void 文本保存();
    void 文本关闭();

    // The line the keyboard works on: 0 the title (line 0 holds the date, never edited), 1 and up
    // the card's lines.
    int KeyLine() const { return keyLine_; }
    // Return or F2 on the card: the edit box on the key line, as a click on it opens it.
    void editKeyLine();

    // A wheel notch at a point in this widget's coordinates (positive zDelta: away from the user).
    void wheelAt(int zDelta, QPoint pos);
    // The mouse-wheel hook's event, in screen coordinates.
    void WheelScroll(int Shift, int zDelta, float x, float y);

    // The value opener (desktop handler, process start); the area owns it.
    void setOpener(std::unique_ptr<content::ValueOpener> opener);
    void 处理打开(int k);

    // Paints the skin pieces of the given numbers (1..12) shifted up by dy, for the pages.
    static void paintSkin(QPainter &p, int W, int H, const QVector<int> &pieces, int dy = 0);
    // Everything this area draws, for screenshots and timings.
    void paintArea(QPainter &p);

    qjb::VScroll *VScroll1 = nullptr;
    QLineEdit *Text = nullptr;
    QString TextTag; // line number in decimal, or "名称"
    QGroupBox *Frame1 = nullptr;
    QPlainTextEdit *Text4 = nullptr;
    qjb::Command *Command18[2] = {nullptr, nullptr};
    QMenu *快捷 = nullptr;

  signals:
    void logoClicked();

  protected:
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void buildQuickMenu();
    void moveKeyLine(int step);
    // The dotted frame around the key line while the area has the keyboard.
    void paintKeyMark(QPainter &p);
    void scrollChanged();
    void placeBoxOnLine(int j);
    void placeBoxOnTitle();
    bool handleEditKey(int key);
    void insertQuickName(const QString &caption);
    bool storeContent(const QString &text);
    void showBoxOn(int j, int caret);
    const QStaticText &staticText(const QString &text);

    ContentHost *host_ = nullptr;
    QVector<content::FieldType> fieldTypes_;
    qint32 titleColour_ = 0;
    qint32 contentColour_ = 0;
    int currentCardId_ = 0;
    int unsavedCardId_ = 0;
    QString unsavedReason_;
    // The open card's text as stored when it was read or last saved: a save finding another
    // text there keeps that one in a card of its own.
    QString storedContent_;
    QString cardTitle_;
    content::CardLines cardLines_{QString()};
    QVector<content::HitArea> hitAreas_;
    int hoverIndex_ = 0;
    int keyLine_ = 1;
    // What 显示 laid out, painted by paintEvent.
    QString shownTitle_;
    int titleX_ = 0;
    content::BodyLayout body_;
    QString status_;
    int statusX_ = 0;
    QString startText_, shortStartText_;
    bool bodyDrawn_ = false;
    QPixmap background_;
    QHash<QString, QStaticText> plainTexts_;
    std::unique_ptr<content::ValueOpener> opener_;
};

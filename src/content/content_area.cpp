/*
 * ContentArea draws the open card and turns pointer and wheel input into edits, link opens and
 * scrolling. 打开内容 reads one row of 晴笺簿 and fills cardLines_, with slot 0 holding the modified date
 * and slots 1 and up holding the card's lines. It then sets up VScroll1 for that line count. 显示
 * lays out the title, body rows, hit areas and status line into members, and paintArea draws only
 * from those, so any change to cardLines_ or the scroll value needs 显示 before a repaint shows it.
 * Clicks commit the open edit box through 保存 before the box moves to another line or to the title.
 */
#include "content/content_area.h"

#include "crypto/seal.h"

#include "content/content_host.h"
#include "content/line_ops.h"
#include "content/skin_painter.h"
#include "content/system_opener.h"
#include "controls/command.h"
#include "controls/fonts.h"
#include "controls/graphics.h"
#include "controls/vscroll.h"
#include "platform/cp936.h"
#include "platform/paths.h"
#include "platform/ui.h"
#include "engine/dao_database.h"

#include <QApplication>

#include <QFontMetrics>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStaticText>
#include <limits>

using namespace content;
using qjb::CRLF;

namespace
{

// Drawn left of the title and of each body row; the title's marker is the click zone for text mode
// in mousePressEvent.
const QString kMarker = QStringLiteral("〉");

// Hourglass for the length of a scope, like the original's busy pointer.
struct BusyPointer {
    // Qt keeps override cursors on a stack, so each restore here undoes only its own set and
    // nested scopes unwind in order.
    BusyPointer() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyPointer() { QApplication::restoreOverrideCursor(); }
};

// Text widths of the body font, summed from cached character advances: measuring every piece
// of every row on each redraw through the shaper costs more than the drawing itself. The
// fonts of the card have no kerning between the characters it shows.
class BodyWidths
{
  public:
    // advance_ has one slot per UTF-16 code unit, and -1 marks a unit not measured yet.
    BodyWidths() : font_(qjb::宋体(9)), fm_(font_), fmf_(font_), advance_(0x10000, -1.0) {}
    const QFont &font() const { return font_; }
    const QFontMetrics &metrics() const { return fm_; }
    int width(const QString &s)
    {
        // Fractional advances summed, as the shaper places the glyphs, then rounded once.
        qreal w = 0;
        for (qsizetype i = 0; i < s.size(); ++i) {
            const QChar c = s[i];
            // A surrogate pair is measured as a two-unit string on each call, since the cache
            // holds single code units only; a lone high surrogate at the end falls through to the
            // cache.
            if (c.isHighSurrogate() && i + 1 < s.size()) {
                w += fmf_.horizontalAdvance(s.mid(i, 2));
                ++i;
                continue;
            }
            // A reference into the cache, so the first measurement of a character is stored for
            // every later call.
            qreal &a = advance_[c.unicode()];
            if (a < 0)
                a = fmf_.horizontalAdvance(c);
            w += a;
        }
        return qRound(w);
    }

  private:
    QFont font_;
    QFontMetrics fm_;
    QFontMetricsF fmf_;
    std::vector<qreal> advance_;
};

// Built on first call and shared by layout, painting and hit testing, so all three agree on every
// width.
BodyWidths &bodyWidths()
{
    static BodyWidths widths;
    return widths;
}

QCursor handCursor()
{
    qjb::initControlImages();
    static const QPixmap hand(QStringLiteral(":/images/cursor_hand.png"));
    // Falls back to the system's pointing hand when the picture cannot be loaded.
    return hand.isNull() ? QCursor(Qt::PointingHandCursor) : QCursor(hand, 9, 1);
}

} // namespace

ContentArea::ContentArea(ContentHost *host, QWidget *parent)
    : QWidget(parent), host_(host), opener_(std::make_unique<SystemOpener>())
{
    // Moves arrive without a pressed button, which the hover highlight in mouseMoveEvent needs.
    setMouseTracking(true);
    // paintArea covers the whole widget with the background pixmap, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(1, 1);
    // Tab reaches the card after the list; its keys work on one line at a time.
    setFocusPolicy(Qt::StrongFocus);

    VScroll1 = new qjb::VScroll(this);
    VScroll1->hide();
    // A scroll-bar change re-lays out the body and moves the edit box with its line.
    connect(VScroll1, &qjb::VScroll::Change, this, &ContentArea::scrollChanged);

    Text = new QLineEdit(this);
    Text->setFrame(false);
    // A line may be longer than a line edit's usual limit; cutting it would lose text.
    Text->setMaxLength(std::numeric_limits<int>::max());
    Text->setTextMargins(0, 0, 0, 0);
    Text->setCursor(Qt::IBeamCursor);
    Text->setFont(qjb::宋体(9));
    Text->hide();
    // Its keys pass through eventFilter, where handleEditKey turns Return, Backspace, Delete and
    // the arrows into line operations.
    Text->installEventFilter(this);

    Frame1 = new QGroupBox(QStringLiteral("文本方式修改"), this);
    Frame1->setAutoFillBackground(true);
    QPalette pal = Frame1->palette();
    pal.setColor(QPalette::Window, qjb::toQColor(qjb::RGB(120, 208, 244)));
    Frame1->setPalette(pal);
    Frame1->setFont(qjb::宋体(9));
    Frame1->hide();

    Text4 = new QPlainTextEdit(Frame1);
    Text4->setLineWrapMode(QPlainTextEdit::NoWrap);
    Text4->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text4->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text4->setFont(qjb::宋体(9));
    Text4->installEventFilter(this);
    // An enabled Save button is what 打开内容 reads as an unsaved text-mode edit; loading a card and a
    // successful text save disable it again.
    connect(Text4, &QPlainTextEdit::textChanged, this, [this] { Command18[0]->setEnabled(true); });

    const QString captions[2] = {QStringLiteral("保存"), QStringLiteral("关闭")};
    for (int i = 0; i < 2; ++i) {
        Command18[i] = new qjb::Command(Frame1);
        Command18[i]->setCaption(captions[i]);
        Command18[i]->resize(40, 20);
    }
    Command18[0]->setEnabled(false);
    connect(Command18[0], &qjb::Command::Click, this, &ContentArea::文本保存);
    connect(Command18[1], &qjb::Command::Click, this, &ContentArea::文本关闭);

    快捷 = new QMenu(this);
    buildQuickMenu();
}

ContentArea::~ContentArea() = default;

void ContentArea::setFieldTypes(const QVector<FieldType> &table)
{
    fieldTypes_ = table;
    buildQuickMenu();
}

void ContentArea::setColours(qint32 titleColour, qint32 contentColour)
{
    titleColour_ = titleColour;
    contentColour_ = contentColour;
}

void ContentArea::setStartText(const QString &text, const QString &shortText)
{
    // Same texts: no repaint.
    if (text == startText_ && shortText == shortStartText_)
        return;
    startText_ = text;
    shortStartText_ = shortText;
    update();
}

QString ContentArea::shownStartText() const
{
    const QRect r = startTextRect();
    const QFontMetrics fm(bodyWidths().font());
    const auto fits = [&](const QString &text) {
        // The bounding box is asked for in a rect 100000 tall, so its height is what the wrapped
        // text really needs.
        const QRect need = fm.boundingRect(QRect(r.topLeft(), QSize(r.width(), 100000)),
                                           Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
        return need.height() <= r.height() && need.width() <= r.width();
    };
    // The short form is used only when the full text does not fit and a short form exists;
    // otherwise the full text is drawn even if it overflows.
    return fits(startText_) || shortStartText_.isEmpty() ? startText_ : shortStartText_;
}

QRect ContentArea::startTextRect() const
{
    // The body's frame, inside its left edge and clear of the scroll bar's column.
    const AreaGeometry geo = areaGeometry();
    // At least 40 wide and 20 tall, however small the area.
    return QRect(20, geo.rowTop(0) + 4, std::max(geo.scrollLeft() - 24, 40), std::max(geo.H - geo.rowTop(0) - 16, 20));
}

void ContentArea::setOpener(std::unique_ptr<ValueOpener> opener)
{
    opener_ = std::move(opener);
}

void ContentArea::清除()
{
    // An open line or title edit is committed before the lines it belongs to are dropped.
    if (!Text->isHidden())
        保存();
    Text->hide();
    cardTitle_.clear();
    // cardLines_ always keeps slot 0, the date line, so index 0 stays valid for an empty card.
    cardLines_ = content::CardLines{QString()};
    hitAreas_.clear();
    hoverIndex_ = 0;
    显示();
}

// ---------------------------------------------------------------- opening a card

void ContentArea::打开内容(int id)
{
    // Asked before the id is checked, so 打开内容(-1) from 关闭卡片 asks this and loads nothing.
    if (!Frame1->isHidden() && Command18[0]->isEnabled() && currentCardId_ >= 0 && !cardTitle_.isEmpty()) {
        const int answer = qjb::MsgBox(QStringLiteral("内存已经改变，是否要保存") + CRLF + CRLF + cardTitle_,
                                       qjb::vbYesNo | qjb::vbQuestion);
        if (answer == qjb::vbYes)
            storeContent(textModeContent());
    }
    if (id == -1)
        return;
    // An edit still open belongs to the card shown now; never let it reach another card.
    if (!Text->isHidden() || 有未保存修改())
        保存();
    Text->hide();
    // An edit the database would not take is dropped only when the user says so.
    if (有未保存修改() && id != currentCardId_) {
        const int answer =
            qjb::MsgBox(QStringLiteral("卡片“") + cardTitle_ + QStringLiteral("”的修改未能保存：") + CRLF + CRLF +
                            unsavedReason_ + CRLF + CRLF + QStringLiteral("放弃这些修改吗？"),
                        qjb::vbYesNo | qjb::vbExclamation);
        if (answer != qjb::vbYes)
            return;
        unsavedCardId_ = 0;
    }
    // Reopening the same card, as text mode does, keeps the unsaved lines in memory rather than
    // the stored text.
    if (id == currentCardId_ && 有未保存修改())
        return; // reloading would put the stored text over the edit

    hoverIndex_ = 0;
    // The keyboard's line goes back to the first line only on a different card.
    if (id != currentCardId_)
        keyLine_ = 1;
    BusyPointer busy;
    // Emptied before the query, so a missing row or an engine error leaves a body with only the
    // date slot; the title and id keep their old values.
    cardLines_ = content::CardLines{QString()};
    try {
        dao::Database &db = DAO数据库::db();
        dao::Recordset rs = db.OpenRecordset(QStringLiteral("select * from 晴笺簿 where ID=?"), {id});
        const bool exists = rs.RecordCount() > 0;
        if (exists) {
            currentCardId_ = id;
            cardTitle_ = rs.Fields(QStringLiteral("名称")).Value().toString();
            QString text = rs.Fields(QStringLiteral("内容")).Value().toString();
            // Kept as read, before any damaged-text replacement, so storeContent can tell whether
            // the stored text changed elsewhere since.
            storedContent_ = text;
            // Still sealed after the opening step: damaged, since its lock is open to get here.
            if (store::seal::isSealed(text))
                text = store::seal::kDamagedText;
            Text4->setPlainText(text);
            Command18[0]->setEnabled(false);
            cardLines_[0] = dao::generalDateText(rs.Fields(QStringLiteral("修改日期")).Value().toDateTime());
            cardLines_ += splitContent(text);
        }
    } catch (const dao::EngineError &e) {
        qjb::MsgBox(e.text, qjb::vbCritical);
    }
    const ScrollSetup s = scrollSetupFor(static_cast<int>(cardLines_.size()) - 1, areaGeometry().R());
    VScroll1->Value(1);
    if (s.visible) {
        VScroll1->Max(s.max);
        VScroll1->LargeChange(s.largeChange);
        VScroll1->show();
    } else {
        VScroll1->hide();
    }
}

void ContentArea::关闭卡片()
{
    // Asked first, before 清除 commits the line box; the id of -1 afterwards makes 文本保存 refuse.
    打开内容(-1); // a changed text-mode edit is asked about, as switching cards does
    清除();
    currentCardId_ = -1;
    Text4->clear();
    Command18[0]->setEnabled(false);
    滚动条();
}

// Nothing is committed and the unsaved marks are cleared, so 有未保存修改 is false afterwards; the id
// becomes 0, not the -1 of 关闭卡片.
void ContentArea::放弃卡片()
{
    Text->hide();
    Frame1->hide();
    Text4->clear();
    Command18[0]->setEnabled(false);
    unsavedCardId_ = 0;
    unsavedReason_.clear();
    currentCardId_ = 0;
    cardTitle_.clear();
    cardLines_ = content::CardLines{QString()};
    hitAreas_.clear();
    hoverIndex_ = 0;
    keyLine_ = 1;
    VScroll1->Value(1);
    滚动条();
    显示();
}

void ContentArea::滚动条()
{
    const ScrollSetup s = scrollSetupFor(static_cast<int>(cardLines_.size()) - 1, areaGeometry().R());
    if (s.visible) {
        VScroll1->Max(s.max);
        VScroll1->LargeChange(s.largeChange);
        VScroll1->show();
    } else {
        VScroll1->hide();
        VScroll1->Value(1);
    }
    const int left = VScroll1->x();
    // The box reaches 5 past the bar's column when the bar is hidden and stops 12 short of it when
    // it is shown.
    Text->resize(VScroll1->isHidden() ? left + 5 : left - 12, Text->height());
}

// ---------------------------------------------------------------- drawing

void ContentArea::显示()
{
    const AreaGeometry geo = areaGeometry();
    // Cleared until the body is laid out, so paintArea skips the body with no card or in text
    // mode.
    bodyDrawn_ = false;
    if (cardTitle_.isEmpty()) {
        // Nothing is drawn, so nothing may be clicked or highlighted.
        hitAreas_.clear();
        update();
        return;
    }
    const QFontMetrics title(qjb::黑体(19));
    const TextWidth titleWidth = [&title](const QString &s) { return title.horizontalAdvance(s); };
    shownTitle_ = shownTitle(cardTitle_, geo.g(), title.horizontalAdvance(u'A'), titleWidth);
    // Centred in g and shifted 30 right: g 400 and a title 100 wide give x = 180.
    titleX_ = (geo.g() - titleWidth(shownTitle_)) / 2 + 30;
    // In text mode the body is not laid out; the hit areas from the last layout stay, but
    // mousePressEvent ignores them while Frame1 is shown.
    if (!Frame1->isHidden()) {
        update();
        return;
    }
    BodyWidths &body = bodyWidths();
    const TextWidth bodyWidth = [&body, &geo](const QString &s) {
        // A line far longer than the area is cut anyway; do not measure all of it.
        if (s.size() > 4 * std::max(geo.g(), 16))
            return 4 * std::max(geo.g(), 16) * body.metrics().averageCharWidth();
        return body.width(s);
    };
    // Rows start at the scroll value, and the result gives pieces, row tops and hit areas.
    body_ = layoutBody(cardLines_, VScroll1->Value(), geo, !VScroll1->isHidden(), fieldTypes_, contentColour_,
                       body.width(QStringLiteral("A")), bodyWidth);
    hitAreas_ = body_.hitAreas;
    const StatusPlacement status =
        placeStatus(cardLines_, 5, geo.W - 180, [&body](const QString &s) { return body.width(s); });
    status_ = status.text;
    statusX_ = status.x;
    bodyDrawn_ = true;
    update();
}

void ContentArea::paintSkin(QPainter &p, int W, int H, const QVector<int> &pieces, int dy)
{
    paintSkinPieces(p, W, H, pieces, dy);
}

void ContentArea::paintArea(QPainter &p)
{
    const AreaGeometry geo = areaGeometry();
    // The skin depends on the size only: stretch it once per size, then copy.
    // Stretched at the device's own resolution, so that a scaled screen gets no blurred copy.
    const qreal dpr = content::deviceRatio(p);
    const QSize pixels = (QSizeF(geo.W, geo.H) * dpr).toSize();
    // Rebuilt only when the size or scale changes: 800 by 600 at scale 1.5 gives a 1200 by 900
    // pixmap.
    if (background_.size() != pixels || background_.devicePixelRatio() != dpr) {
        background_ = QPixmap(pixels);
        background_.setDevicePixelRatio(dpr);
        QPainter bp(&background_);
        paintSkinPieces(bp, geo.W, geo.H, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    }
    p.drawPixmap(0, 0, background_);
    // The label of the path box, as text: sharp at every scale, unlike a scaled picture of it.
    p.setFont(qjb::黑体(9.75));
    p.setPen(Qt::white);
    p.drawText(QRect(74, 30, 35, 19), Qt::AlignCenter, QStringLiteral("地址"));
    if (cardTitle_.isEmpty()) {
        // The start text gives way to the text-mode frame.
        if (!startText_.isEmpty() && Frame1->isHidden()) {
            p.setFont(bodyWidths().font());
            p.setPen(qjb::toQColor(contentColour_));
            p.drawText(startTextRect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, shownStartText());
        }
        return;
    }
    p.setFont(qjb::黑体(19));
    const int titleAscent = QFontMetrics(p.font()).ascent();
    p.setPen(Qt::black);
    // Both title texts have their top at y 57, the baseline one ascent below.
    p.drawText(5, 57 + titleAscent, kMarker);
    p.setPen(qjb::toQColor(titleColour_));
    p.drawText(titleX_, 57 + titleAscent, shownTitle_);
    if (!bodyDrawn_ || !Frame1->isHidden())
        return;

    const QFont &plain = bodyWidths().font();
    const int ascent = bodyWidths().metrics().ascent();
    // Underlines are drawn here in the area's own coordinates rather than by the font: glyphs
    // laid out once for the cache would place them in device pixels of one scale only.
    const QFontMetricsF lineMetrics(plain);
    // At least 1 below the baseline and at least 1 thick; y is the pen's centre, so the line's top
    // edge sits at that offset.
    const qreal underlineY = ascent + std::max(lineMetrics.underlinePos(), 1.0);
    const qreal underlineWidth = std::max(lineMetrics.lineWidth(), 1.0);
    // A 1-based count of value pieces in row order, compared with hoverIndex_, which indexes
    // hitAreas_; the highlight lands on the right piece only while both follow the same order.
    int area = 0;
    for (int r = 0; r < body_.rows.size(); ++r) {
        const int top = body_.rowTops[r];
        p.setFont(plain);
        p.setPen(Qt::black);
        p.drawStaticText(5, top, staticText(kMarker));
        for (const LinePiece &piece : body_.rows[r].pieces) {
            qint32 colour = piece.colour;
            if (piece.value) {
                ++area;
                // The bound check keeps a stale hover index from reading past hitAreas_.
                if (area == hoverIndex_ && area <= hitAreas_.size())
                    colour = hitAreas_[area - 1].HintColour;
            }
            p.setFont(plain);
            p.setPen(qjb::toQColor(colour));
            p.drawStaticText(piece.x, top, staticText(piece.text));
            if (piece.value) {
                const qreal y = top + underlineY + underlineWidth / 2;
                p.setPen(QPen(qjb::toQColor(colour), underlineWidth, Qt::SolidLine, Qt::FlatCap));
                p.drawLine(QPointF(piece.x, y), QPointF(piece.x + bodyWidths().width(piece.text), y));
            }
        }
    }
    p.setFont(plain);
    p.setPen(qjb::toQColor(contentColour_));
    p.drawText(statusX_, geo.statusTop() + ascent, status_);
}

// The key is the text alone, since every entry is laid out in the body font.
const QStaticText &ContentArea::staticText(const QString &text)
{
    // Laid-out glyphs of the pieces drawn lately; a redraw mostly shows the same texts again.
    auto it = plainTexts_.find(text);
    if (it != plainTexts_.end())
        return *it;
    if (plainTexts_.size() > 4000)
        plainTexts_.clear();
    QStaticText st(text);
    st.setTextFormat(Qt::PlainText);
    st.prepare(QTransform(), bodyWidths().font());
    return *plainTexts_.insert(text, st);
}

void ContentArea::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintArea(p);
    // The key-line frame is drawn last, over the body.
    paintKeyMark(p);
}

void ContentArea::resizeEvent(QResizeEvent *)
{
    layoutFor(width(), height());
    显示();
}

void ContentArea::layoutFor(int w, int h)
{
    // At 340 wide or 195 high and below, nothing moves and the children keep their last geometry.
    if (w <= 340 || h <= 195)
        return;
    VScroll1->setGeometry(w - 176, 90, 17, h - 92);
    Frame1->setGeometry(0, 88, w - 159, h - 89);
    Text4->setGeometry(6, 24, w - 171, h - 119);
    Command18[0]->move(w - 252, 2);
    Command18[1]->move(w - 208, 2);

    // Rows that fit: h 603 gives 25; with 30 lines, 23 < 30 shows the bar with Max 27.
    const int r = (h - 103) / 20;
    const int n = static_cast<int>(cardLines_.size()) - 1;
    if (r - 2 < n) {
        VScroll1->Max(n - 3);
        VScroll1->LargeChange(r);
        VScroll1->show();
    } else {
        VScroll1->Value(1);
        VScroll1->hide();
    }
    if (TextTag == QStringLiteral("名称")) {
        Text->resize(w - 181, Text->height());
    } else {
        Text->resize(VScroll1->isHidden() ? w - 171 : w - 188, Text->height());
        if (!Text->isHidden()) {
            const int k = TextTag.toInt() - VScroll1->Value();
            // k counts rows below the first shown one: k = 3 gives 151, and past the last visible
            // row 100 more is added.
            Text->move(Text->x(), k > r - 1 ? 20 * k + 191 : 20 * k + 91);
        }
    }
}

// ---------------------------------------------------------------- pointer

void ContentArea::mousePressEvent(QMouseEvent *e)
{
    const int x = qRound(e->position().x());
    const int y = qRound(e->position().y());
    // The title's marker opens text mode; the logo zone below emits logoClicked, even with no
    // card.
    if (x > 5 && x < 15 && y > 57 && y < 80) {
        // The marker is drawn only for an open card; without one there is nothing to edit.
        if (!cardTitle_.isEmpty())
            enterTextMode();
        return;
    }
    if (x > 10 && x < 53 && y > 1 && y < 43) {
        emit logoClicked();
        return;
    }
    if (cardTitle_.isEmpty())
        return;
    // Left button only, and only while the body is visible; a zone spans the width of the full
    // value and 15 rows down from its top.
    if (e->button() == Qt::LeftButton && Frame1->isHidden()) {
        BodyWidths &fm = bodyWidths();
        for (int k = 0; k < hitAreas_.size(); ++k) {
            const HitArea &a = hitAreas_[k];
            if (x > a.X && x < a.X + fm.width(a.FullValue) && y > a.Y && y < a.Y + 15) {
                处理打开(k + 1);
                return;
            }
        }
    }
    const int scrollLeft = VScroll1->x();
    // The title band, left of the scroll bar's column, opens the title box after the line box is
    // committed.
    if (x > 12 && y > 56 && y < 82 && x < scrollLeft) {
        保存();
        placeBoxOnTitle();
        Text->setText(cardTitle_);
        TextTag = QStringLiteral("名称");
        Text->show();
        Text->setFocus();
        return;
    }
    if (!Frame1->isHidden())
        return; // the body is covered by text mode
    // y 93 to 112 gives row 0 and y 113 gives row 1; y below 93 floors to a negative row and is
    // ignored.
    const int k = static_cast<int>(std::floor((y - 93) / 20.0));
    if (k < 0 || k > areaGeometry().R() - 1)
        return;
    // The card line under the pointer: the scroll value plus the row.
    const int j = VScroll1->Value() + k;
    bool numeric = false;
    const int tagLine = TextTag.toInt(&numeric);
    // A click in the left gutter of the line already being edited opens the quick-name menu
    // instead.
    if (x < 12 && numeric && j == tagLine) {
        快捷->popup(e->globalPosition().toPoint());
        return;
    }
    保存();
    Text->setFont(qjb::宋体(9));
    const int n = static_cast<int>(cardLines_.size()) - 1;
    if (j > n) {
        // A click below the last line adds lines: an edit.
        if (!qjb::mayChangeData() || !appendLineAt(cardLines_, j))
            return;
        滚动条();
        显示();
    }
    TextTag = QString::number(j);
    placeBoxOnLine(j);
    Text->setText(cardLines_[j]);
    // A line of blanks only (a new card's) is replaced by what is typed, not indented by it.
    if (!Text->text().isEmpty() && Text->text().trimmed().isEmpty())
        Text->selectAll();
    Text->show();
    Text->setFocus();
}

void ContentArea::mouseMoveEvent(QMouseEvent *e)
{
    const int x = qRound(e->position().x());
    const int y = qRound(e->position().y());
    // Reset on every move and set again only over the logo or a link.
    unsetCursor();
    int found = 0;
    if (x > 10 && x < 53 && y > 1 && y < 43) {
        setCursor(handCursor());
    } else {
        if (hitAreas_.isEmpty())
            return;
        BodyWidths &fm = bodyWidths();
        for (int k = 0; k < hitAreas_.size(); ++k) {
            const HitArea &a = hitAreas_[k];
            if (x > a.X && x < a.X + fm.width(a.ShownValue) && y > a.Y && y < a.Y + 15) {
                found = k + 1;
                break;
            }
        }
        if (found) {
            // Repaints only when the highlighted link changes.
            if (found != hoverIndex_) {
                hoverIndex_ = found;
                update();
            }
            setCursor(handCursor());
            return;
        }
    }
    if (hoverIndex_ > 0) {
        hoverIndex_ = 0;
        update();
    }
}

void ContentArea::处理打开(int k)
{
    // k is 1-based, as hoverIndex_ is.
    if (k < 1 || k > hitAreas_.size() || !opener_)
        return;
    const HitArea area = hitAreas_[k - 1];
    // A zone naming no program opens nothing.
    if (area.Software.isEmpty())
        return;
    BusyPointer busy;
    content::处理打开(area, *opener_);
}

// ---------------------------------------------------------------- wheel

void ContentArea::wheelEvent(QWheelEvent *e)
{
    const int delta = e->angleDelta().y();
    if (delta == 0) {
        // Ignored, so the parent can take a purely horizontal turn.
        e->ignore();
        return;
    }
    wheelAt(delta, e->position().toPoint());
    e->accept();
}

void ContentArea::WheelScroll(int, int zDelta, float x, float y)
{
    // The hook gives screen coordinates, mapped here into the widget.
    wheelAt(zDelta, mapFromGlobal(QPoint(qRound(x), qRound(y))));
}

void ContentArea::wheelAt(int zDelta, QPoint pos)
{
    const int W = width();
    // A positive delta, away from the user, moves up one line.
    const int step = zDelta >= 0 ? -1 : 1;
    // Below y 92 the body lies left of W - 156 and the resource list right of it; x exactly at W -
    // 156 does neither.
    if (pos.y() > 92 && pos.x() < W - 156) {
        if (host_ && host_->shownPage() == 1) {
            host_->scrollHelpPage(step);
        } else if (!VScroll1->isHidden()) {
            const int v = VScroll1->Value();
            // The scroll value stays within 1 to Max, one line per notch.
            if (step < 0 && v - 1 > 0)
                VScroll1->Value(v - 1);
            else if (step > 0 && v + 1 <= VScroll1->Max())
                VScroll1->Value(v + 1);
        }
    } else if (pos.y() > 92 && pos.x() > W - 156) {
        if (host_)
            host_->scrollResourceList(step);
    }
}

void ContentArea::scrollChanged()
{
    // The body is re-laid out from the new first row before the box follows its line.
    显示();
    bool numeric = false;
    const int j = TextTag.toInt(&numeric);
    if (!numeric)
        return;
    const int d = j - VScroll1->Value();
    if (d < 0)
        Text->move(Text->x(), -400);
    else if (!Text->isHidden())
        Text->move(Text->x(), boxTopForLine(j, VScroll1->Value(), areaGeometry().R()));
}

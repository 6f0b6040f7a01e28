/*
 * Builds the page area over the content picture: five buttons, four hidden page panels and a
 * header panel nested in panel 1 that holds the modify help's header. A button opens its page by
 * saving an open text edit, hiding every page and sizing the chosen panel. The home button closes
 * a shown page instead, or asks for home when none is shown. 页面更新 sizes the panel to the picture,
 * gives it its skin pieces and fits its scrolling content; relayout repeats this for whichever
 * page is shown.
 */
#include "mainwin/pages.h"

#include "content/content_area.h"
#include "controls/command.h"
#include "controls/fonts.h"
#include "controls/graphics.h"
#include "controls/vscroll.h"
#include "mainwin/pages_text.h"
#include "platform/paths.h"

#include <QPainter>
#include <QDir>
#include <QScrollArea>
#include <QStyle>

namespace qjb {

PagePanel::PagePanel(QWidget *parent) : QWidget(parent)
{
    hide();
}

// Keeps the size and skin pieces that paintEvent draws with; update only schedules that repaint.
void PagePanel::frame(int W, int H, const QVector<int> &pieces)
{
    W_ = W;
    H_ = H;
    pieces_ = pieces;
    update();
}

void PagePanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    ContentArea::paintSkin(p, W_, H_, pieces_, PageArea::kTop);
}

namespace {

// Buttons run left to right kButtonStep apart, so index 2 sits at kButtonsLeft + 2 * kButtonStep.
Command *pageButton(QWidget *parent, const QString &caption, int index)
{
    auto *b = new Command(parent);
    b->set按钮类型(9);
    b->set色彩配置(2);
    b->set背景色(toQColor(12567296));
    b->set前景色(Qt::white);
    b->set前景提示色(Qt::black);
    b->set特殊效果(1);
    b->set手形指针(true);
    b->set显示焦点框(false);
    b->setFont(宋体(9));
    b->setCaption(caption);
    b->setGeometry(PageArea::kButtonsLeft + index * PageArea::kButtonStep, PageArea::kButtonTop,
                   PageArea::kButtonWidth, PageArea::kButtonHeight);
    return b;
}

} // namespace

PageArea::PageArea(ContentArea *picture1) : QObject(picture1), picture1_(picture1)
{
    Command1 = pageButton(picture1, QStringLiteral("主页"), 0);
    Command9 = pageButton(picture1, QStringLiteral("设置"), 1);
    Command5 = pageButton(picture1, QStringLiteral("修改"), 2);
    Command6 = pageButton(picture1, QStringLiteral("任务"), 3);
    Command4 = pageButton(picture1, QStringLiteral("帮助"), 4);

    // Panels 0 to 3 are the pages, children of the picture. Panel 4 is a child of panel 1, so it
    // shows and hides with that page and stays shown inside it.
    for (int i = 0; i < 4; ++i)
        Picture2[size_t(i)] = new PagePanel(picture1);
    Picture2[4] = new PagePanel(Picture2[1]);
    Picture2[4]->show();
    buildModifyHelp(Picture2[1]);
    buildHelp(Picture2[3]);

    connect(Command1, &Command::Click, this, [this] {
        if (shownPage() >= 0)
            hidePages();
        else
            emit homeRequested();
    });
    connect(Command9, &Command::Click, this, [this] { openPage(设置页); });
    connect(Command5, &Command::Click, this, [this] { openPage(修改页); });
    connect(Command6, &Command::Click, this, [this] { openPage(任务页); });
    connect(Command4, &Command::Click, this, [this] { openPage(帮助页); });
}

void PageArea::buildModifyHelp(QWidget *page)
{
    const auto &captions = modifyHelpCaptions();
    // Label3 holds eleven captions, and placeCaptions places the same eleven.
    for (int i = 0; i < 11; ++i) {
        auto *l = new QLabel(captions[i], page);
        l->setFont(宋体(9));
        l->setWordWrap(true);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        Label3[size_t(i)] = l;
    }
    // The header strip stays above the captions that scroll under it.
    auto *header = new QLabel(modifyHelpHeader(), Picture2[4]);
    header->setObjectName(QStringLiteral("header"));
    header->setFont(宋体(9));
    header->setStyleSheet(QStringLiteral("color: #0b3d6b;"));
    header->setWordWrap(true);
    header->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Raised after the captions are made, so that the header panel lies above its sibling labels.
    Picture2[4]->raise();
    VScroll2 = new VScroll(page);
    VScroll2->Min(1);
    VScroll2->Max(kModifyHelpScrollMax);
    VScroll2->Value(1);
    // Each change of the scroll value moves the captions again.
    connect(VScroll2, &VScroll::Change, this, &PageArea::placeCaptions);
}

void PageArea::buildHelp(QWidget *page)
{
    // The start text an empty top level shows comes first, so that it can be found again; the
    // page scrolls when the window is too small for all of it.
    auto *content = new QWidget(page);
    helpTitle = new QLabel(qjb::helpTitle(), content);
    helpTitle->setFont(黑体(18));
    helpTitle->move(122, 2);
    helpTitle->adjustSize();
    Label1_10 = new QLabel(startText(QDir::toNativeSeparators(appDir() + kDatabaseFile)) +
                               QStringLiteral("\n\n") + helpText(),
                           content);
    Label1_10->setFont(宋体(9));
    Label1_10->setWordWrap(true);
    Label1_10->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label1_10->move(18, 44);
    setPageContent(帮助页, content);
}

void PageArea::setPageContent(int page, QWidget *content)
{
    // Only pages 0 to 3 take content; it is kept in contents_ for fitContent.
    if (page < 0 || page > 3 || !content)
        return;
    // A page smaller than its contents scrolls rather than cutting them off; the skin of the
    // panel shows through.
    auto *area = new QScrollArea(Picture2[size_t(page)]);
    area->setFrameShape(QFrame::NoFrame);
    area->setAutoFillBackground(false);
    area->viewport()->setAutoFillBackground(false);
    area->setWidgetResizable(true);
    area->setWidget(content);
    content->setAutoFillBackground(false); // setWidget turns it on
    content->show();
    contents_[size_t(page)] = content;
    fitContent(page);
}

QWidget *PageArea::pageContent(int page) const
{
    return page >= 0 && page < 4 ? contents_[size_t(page)] : nullptr;
}

void PageArea::fitContent(int page)
{
    QWidget *c = contents_[size_t(page)];
    if (!c)
        return;
    // setWidget puts the contents in the area's viewport, whose parent is the area, so the area is
    // two parents up. Contents not placed here give no area and are left alone.
    auto *area = qobject_cast<QScrollArea *>(c->parentWidget() ? c->parentWidget()->parentWidget() : nullptr);
    if (!area)
        return;
    area->setGeometry(Picture2[size_t(page)]->rect());
    // Contents with a layout of their own tell the area what they need at its width.
    if (c->layout())
        return;
    // The contents place their controls themselves: their extent is what they need. The area
    // stretches them over its viewport and scrolls only below that extent.
    QRect need;
    for (QObject *o : c->children())
        if (auto *w = qobject_cast<QWidget *>(o); w && !w->isWindow() && !w->isHidden())
            need |= w->geometry();
    // The children's united extent plus an 8 px margin: children reaching x 300 and y 500 make a
    // minimum of 308 by 508, so the area scrolls only when its viewport is smaller.
    c->setMinimumSize(need.right() + 8, need.bottom() + 8);
}

int PageArea::shownPage() const
{
    // Panel 4 is not counted; -1 means no page is shown.
    for (int i = 0; i < 4; ++i)
        if (!Picture2[size_t(i)]->isHidden())
            return i;
    return -1;
}

void PageArea::hidePages()
{
    for (int i = 0; i < 4; ++i)
        Picture2[size_t(i)]->hide();
}

void PageArea::openPage(int page)
{
    // An open text edit is saved before a page covers it.
    if (picture1_->textModeShown())
        picture1_->文本保存();
    hidePages();
    if (page == 修改页) {
        // The modify page opens scrolled to its top each time.
        VScroll2->Value(1);
        placeCaptions();
    }
    页面更新(page);
    emit pageShown(page);
}

void PageArea::页面更新(int page)
{
    if (page < 0 || page > 3)
        return;
    const int W = picture1_->width();
    const int H = picture1_->height();
    PagePanel *panel = Picture2[size_t(page)];
    // The panel leaves 159 px free at the right and kTop at the top: on an 800 by 600 picture it
    // is 641 wide and 600 - kTop high.
    panel->setGeometry(0, kTop, W - 159, H - kTop);
    panel->show();
    panel->raise();
    const QVector<int> body{3, 4, 5, 6, 7, 8, 9, 10};
    // The modify page's body skin leaves out pieces 12, 1 and 2, which its header panel paints;
    // the other pages take all the pieces.
    if (page == 修改页) {
        Picture2[4]->setGeometry(0, 0, W - 159, 33);
        if (auto *header = Picture2[4]->findChild<QLabel *>(QStringLiteral("header")))
            header->setGeometry(12, 2, std::max(40, W - 159 - 24), 30);
        Picture2[4]->frame(W, H, {12, 1, 2});
        // The 17 px scroll bar sits just left of the 159 px margin, and placeCaptions takes the
        // captions' width from its x.
        VScroll2->setGeometry(W - 176, 35, 17, H - 92);
        panel->frame(W, H, body);
        placeCaptions();
    } else {
        panel->frame(W, H, QVector<int>{12, 1, 2} + body);
    }
    if (page == 帮助页) {
        // Room for the page's scroll bar beside the text.
        Label1_10->setFixedWidth(std::max(40, panel->width() - 36 - panel->style()->pixelMetric(QStyle::PM_ScrollBarExtent)));
        Label1_10->adjustSize();
    }
    // Runs after the label is sized, so that its new extent counts in the contents' minimum size.
    fitContent(page);
}

void PageArea::placeCaptions()
{
    const int v = VScroll2->Value();
    // A scroll bar at x 624 gives captions 588 wide; never under 40.
    const int width = std::max(40, VScroll2->x() - 32 - 4);
    for (int i = 0; i < 11; ++i) {
        const QPoint pos = modifyHelpCaptionPos(i, v);
        Label3[size_t(i)]->setGeometry(pos.x(), pos.y(), width, 42);
    }
}

void PageArea::relayout()
{
    const int p = shownPage();
    if (p >= 0)
        页面更新(p);
}

void PageArea::scrollHelp(int delta)
{
    // Clamped to the bar's range: a delta past Max stops at Max.
    VScroll2->Value(std::clamp(VScroll2->Value() + delta, VScroll2->Min(), VScroll2->Max()));
    placeCaptions();
}

} // namespace qjb

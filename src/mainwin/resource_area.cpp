/*
 * Runs the resource area beside the content area: the folder list, the path box, the search box
 * and the navigation, pin and style buttons. ResourceArea lists folders through the store, keeps
 * WindowState's item ids parallel to the list's rows, and opens the selected card in the content
 * area. Folder locks are checked before any folder is listed or card shown. Selection flows
 * through 单击, which saves the previous card first, so every change of selection stores pending
 * edits. Store errors are caught and shown, and listing goes on with what could be read.
 */
#include "mainwin/resource_area.h"

#include "content/content_area.h"
#include "controls/command.h"
#include "controls/fonts.h"
#include "controls/vlist.h"
#include "mainwin/modify_menu.h"
#include "mainwin/modify_ops.h"
#include "mainwin/navigation.h"
#include "mainwin/pages_text.h"
#include "mainwin/search_menu.h"
#include "mainwin/window_state.h"
#include "platform/paths.h"
#include "engine/engine.h"
#include "store/record_ops.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QWidget>

namespace {

qjb::Command *pictureButton(QWidget *parent, const QString &image, const QString &tip)
{
    auto *b = new qjb::Command(parent);
    // Picture buttons use button type 8 with a normal and a double-resolution image. The second
    // file name comes from replacing ".png" with "_2x.png", for example button_up_2x.png.
    b->set按钮类型(8);
    const QPixmap p(QStringLiteral(":/images/") + image);
    b->set正常图(p);
    b->set正常图2x(QPixmap(QStringLiteral(":/images/") + QString(image).replace(QStringLiteral(".png"), QStringLiteral("_2x.png"))));
    b->setToolTip(tip);
    // The button is the picture plus 2 pixels each side, or 18 by 18 when the image is missing.
    b->resize(p.isNull() ? QSize(18, 18) : p.size() + QSize(4, 4));
    return b;
}

} // namespace

ResourceArea::ResourceArea(QWidget *picture1, WindowState &state, ContentArea *content, QWidget *window)
    : QObject(picture1), state_(state), content_(content), window_(window)
{
    VList1 = new qjb::VList(picture1);
    VList1->头像(QStringLiteral(":/images/icons.png"));
    VList1->头像2x(QStringLiteral(":/images/icons_2x.png"));
    VList1->多个选取(true);
    VList1->setGeometry(picture1->width() - 156, 86, 151, qMax(picture1->height() - 92, 40));

    Text1 = new QLineEdit(picture1);
    Text1->setReadOnly(true);
    Text1->setFont(qjb::宋体(9));
    Text1->setFrame(false);
    Text2 = new QLineEdit(picture1);
    Text2->setFont(qjb::宋体(9));
    Text2->setToolTip(QStringLiteral("搜索框，按回车键后开始搜索"));

    Command8 = new qjb::Command(picture1);
    Command8->setCaption(QStringLiteral("搜索"));
    Command8->setToolTip(QStringLiteral("搜索范围选定"));
    Command8->resize(38, 22);
    Command2 = pictureButton(picture1, QStringLiteral("button_up.png"), QStringLiteral("返回上一个文件夹"));
    Command3[0] = pictureButton(picture1, QStringLiteral("button_back.png"), QStringLiteral("返原上次的文件夹"));
    Command3[1] = pictureButton(picture1, QStringLiteral("button_pin.png"), QStringLiteral("使用窗口总在最前面"));
    Command3[2] = pictureButton(picture1, QStringLiteral("button_style.png"), QStringLiteral("资源区列表显示样式"));
    Command3[1]->set复选(true);
    // Back is enabled only with history to go back to, and the historyChanged connection below
    // keeps it that way.
    Command3[0]->setEnabled(state_.canGoBack());

    modify_ = new ModifyMenu(*this, window);
    search_ = new SearchMenu(*this);

    connect(VList1, &qjb::VList::单击, this, &ResourceArea::单击);
    connect(VList1, &qjb::VList::双击, this, &ResourceArea::双击);
    connect(VList1, &qjb::VList::鼠标松开, this, [this](int button, int, float, float) { listMouseUp(button); });
    connect(Command2, &qjb::Command::Click, this, &ResourceArea::goParent);
    connect(Command3[0], &qjb::Command::Click, this, &ResourceArea::goBack);
    connect(Command3[1], &qjb::Command::Click, this, [this] {
        setTopmost(Command3[1]->复选值());
        // A view preference: on read-only data it holds for this run only.
        if (!qjb::readOnlyData())
            写设置(QStringLiteral("最前面"), Command3[1]->复选值() ? QStringLiteral("1") : QStringLiteral("0"));
    });
    connect(Command3[2], &qjb::Command::Click, this, &ResourceArea::stepStyle);
    connect(&state_, &WindowState::historyChanged, Command3[0], &QWidget::setEnabled);
    addKeys();
    // The first placement by the real size replaces the list geometry set above.
    place(picture1->width(), picture1->height());
}

ResourceArea::~ResourceArea() = default;

void ResourceArea::place(int w, int h)
{
    // Everything is anchored to the right edge except the path box. For w = 800 the list runs from
    // 644 to 795 and the buttons sit at 710, 728, 746 and 768.
    VList1->setGeometry(w - 156, 86, 151, h - 92);
    Command2->move(w - 90, 28);
    Command3[0]->move(w - 72, 28);
    Command3[2]->move(w - 54, 28);
    Command3[1]->move(w - 32, 28);
    Command8->move(w - 155, 60);
    Text1->setGeometry(112, 31, w - 210, 18);
    Text2->setGeometry(w - 115, 61, 108, 20);
}

void ResourceArea::busy(bool on)
{
    // Override cursors stack, so each busy(true) needs its busy(false).
    if (on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void ResourceArea::saveCard()
{
    if (content_)
        content_->保存();
}

void ResourceArea::openCard(int id)
{
    if (content_) {
        content_->打开内容(id);
        content_->显示();
    }
}

bool ResourceArea::mayList(int folderId)
{
    return state_.locks.open(folderId, FolderLocks::Reach::Contents);
}

void ResourceArea::hideCardBehindLocks()
{
    // Closes the open card when a closed lock now lies over it.
    if (content_ && content_->CurrentCardId() > 0 &&
        state_.locks.closedOver(content_->CurrentCardId(), FolderLocks::Reach::Entry))
        content_->关闭卡片();
}

void ResourceArea::startOver()
{
    search_->startOver();
    Text2->clear();
    Text1->clear();
    state_.startOver();
    VList1->Clear();
    VList1->刷新();
    modify_->startOver();
}

void ResourceArea::dropEntriesBeneath(int folderId)
{
    // Only search results can hold entries from beneath a folder; a folder listing is left alone.
    if (!state_.searchShown)
        return;
    QList<ListEntry> shown = entries();
    QList<int> gone;
    try {
        gone = positionsBeneath(folderId, idsOf(shown));
    } catch (const dao::EngineError &e) {
        showStoreError(QStringLiteral("无法读文件夹！"), e);
        return;
    }
    if (gone.isEmpty())
        return;
    // The selection is remembered by id, since positions change once rows are removed.
    const int selected = VList1->ListIndex() >= 0 ? state_.itemId(VList1->ListIndex()) : 0;
    // Positions are removed from the last back, so when they are ascending no removal shifts one
    // still to be removed.
    for (auto at = gone.crbegin(); at != gone.crend(); ++at)
        shown.removeAt(*at);
    VList1->Clear();
    for (const ListEntry &e : shown)
        VList1->AddItem(e.name, e.icon);
    state_.setItemIds(idsOf(shown));
    VList1->刷新();
    // The selected entry is selected again if it survived; otherwise 单击 follows the changed list.
    const int at = selected ? state_.ItemIds.indexOf(selected) : -1;
    if (at >= 0)
        VList1->ListIndex(at); // raises the list's click
    else
        单击();
    VList1->显示();
}

bool ResourceArea::showCard(int id)
{
    // A card behind a closed lock also closes the card currently shown, so its text does not stay
    // visible.
    if (!state_.locks.open(id, FolderLocks::Reach::Entry)) {
        if (content_)
            content_->关闭卡片();
        return false;
    }
    openCard(id);
    if (state_.searchShown) {
        // Among search results the path box says where the card lives.
        try {
            const std::optional<int> folder = 所在目录(id);
            // The path box then reads the search text and the card's folder; with no folder found,
            // the top level's path.
            Text1->setText(QStringLiteral("搜索：") + Text2->text() + QStringLiteral("，") +
                           路径文本(folder.value_or(0)));
        } catch (const dao::EngineError &) {
            // Only a guide; the card itself has been read or its failure shown.
        }
    }
    return true;
}

bool ResourceArea::加载文件表(int folderId)
{
    if (!mayList(folderId))
        return false;
    QList<ListEntry> rows;
    try {
        // On a store error the message is shown and an empty list is filled, so the method still
        // returns true.
        rows = 加载文件表条目(folderId);
    } catch (const dao::EngineError &e) {
        showStoreError(QStringLiteral("无法列出文件夹！"), e);
    }
    // A folder listing ends search mode before fill, so 单击 and followStartText see the new state.
    state_.searchShown = false;
    fill(rows);
    Text1->setText(路径文本(folderId));
    emit listed();
    return true;
}

void ResourceArea::fill(const QList<ListEntry> &entries)
{
    VList1->Clear();
    for (const ListEntry &e : entries)
        VList1->AddItem(e.name, e.icon);
    // The ids are stored in the same order as the rows, which itemId and ItemIds.indexOf rely on.
    state_.setItemIds(idsOf(entries));
    VList1->刷新();
    const int first = firstSelection(entries);
    if (first >= 0)
        VList1->ListIndex(first); // raises the list's click
    else
        单击(); // nothing selected: the click's first steps still follow the empty list
    VList1->显示();
}

QList<ListEntry> ResourceArea::entries() const
{
    QList<ListEntry> out;
    for (int i = 0; i < VList1->ListCount(); ++i)
        out.append({state_.itemId(i), VList1->List(i), VList1->Get图标(i)});
    return out;
}

QList<ListEntry> ResourceArea::markedEntries() const
{
    QList<ListEntry> out;
    const int current = VList1->ListIndex();
    for (int i = 0; i < VList1->ListCount(); ++i) {
        // The current row counts as marked even when it is not among the multiple selection.
        if (i == current || VList1->Sel选择(i))
            out.append({state_.itemId(i), VList1->List(i), VList1->Get图标(i)});
    }
    return out;
}

void ResourceArea::selectEntry(int index)
{
    VList1->ListIndex(index); // raises the list's click
    VList1->显示();
}

void ResourceArea::单击()
{
    // The previous card is saved before anything else, so moving the selection never loses edits.
    saveCard();
    const int i = VList1->ListIndex();
    // Icon -1 stands for no selection; icons 2 and up are cards, lower ones folders.
    const int icon = i >= 0 ? VList1->Get图标(i) : -1;
    modify_->followSelection(icon);
    if (icon >= 2)
        showCard(state_.itemId(i));
    followStartText();
}

void ResourceArea::followStartText()
{
    if (!content_)
        return;
    // The start text shows only for an empty top-level listing, never for empty search results or
    // subfolders.
    const bool emptyTop = !state_.searchShown && state_.CurrentFolderId == 0 && VList1->ListCount() == 0;
    if (!emptyTop) {
        content_->setStartText(QString());
        return;
    }
    const QString file = QDir::toNativeSeparators(qjb::appDir() + qjb::kDatabaseFile);
    content_->setStartText(qjb::startText(file), qjb::shortStartText(file));
}

void ResourceArea::双击()
{
    const int i = VList1->ListIndex();
    // Only folders open on a double click; a card was already shown by the click.
    if (i < 0 || VList1->Get图标(i) >= 2)
        return;
    const int id = state_.itemId(i);
    if (!mayList(id))
        return;
    busy(true);
    // The navigator records the step and returns the folder to list.
    加载文件表(FolderNavigator(state_).open(id));
    busy(false);
}

void ResourceArea::listMouseUp(int button)
{
    // Button 2 is the right button; it pops up the modify menu at the mouse.
    if (button == 2)
        modify_->menu()->popup(QCursor::pos());
}

void ResourceArea::goParent()
{
    try {
        const std::optional<int> up = 所在目录(state_.CurrentFolderId);
        // At the top level there is no parent and nothing happens; a locked parent is not entered.
        if (!up || !mayList(*up))
            return;
        FolderNavigator(state_).parent();
        busy(true);
        加载文件表(*up);
        busy(false);
    } catch (const dao::EngineError &e) {
        showStoreError(QStringLiteral("无法打开上一级文件夹！"), e);
    }
}

void ResourceArea::goBack()
{
    // The folder being returned to is checked against its lock before history is stepped back.
    if (!state_.canGoBack() || !mayList(state_.history.ids().constLast()))
        return;
    if (std::optional<int> id = FolderNavigator(state_).back())
        加载文件表(*id);
}

void ResourceArea::home()
{
    FolderNavigator nav(state_);
    HomeStep step;
    try {
        step = nav.homeTarget(showingSearch());
    } catch (const dao::EngineError &e) {
        showStoreError(QStringLiteral("无法打开主页！"), e);
        // When the home target cannot be read, the top level is listed instead.
        step = {true, 0, 0};
    }
    if (!step.list)
        return;
    if (!mayList(step.folder)) {
        // The home entry stays behind its lock; at start-up the top level is shown instead.
        if (state_.CurrentFolderId >= 0)
            return;
        step = {true, 0, 0};
    }
    state_.setCurrentFolder(step.folder);
    busy(true);
    加载文件表(step.folder);
    // The home card is selected only if it is among the listed entries.
    const int at = state_.ItemIds.indexOf(step.selectId);
    if (step.selectId != 0 && at >= 0)
        selectEntry(at);
    busy(false);
}

void ResourceArea::setTopmost(bool on)
{
    if (!window_)
        return;
    // Changing a window flag hides a shown window in Qt, so the geometry is kept and the window
    // shown again.
    const bool visible = window_->isVisible();
    const QRect geometry = window_->geometry();
    window_->setWindowFlag(Qt::WindowStaysOnTopHint, on);
    if (visible) {
        window_->setGeometry(geometry);
        window_->show();
    }
}

void ResourceArea::stepStyle()
{
    // Styles cycle 0, 1, 2 and back to 0.
    const int style = (VList1->样式() + 1) % 3;
    VList1->样式(style);
    VList1->刷新();
    VList1->显示();
    if (!qjb::readOnlyData())
        写设置(QStringLiteral("样式"), QString::number(style));
}

int ResourceArea::listStyle() const
{
    return VList1->样式();
}

void ResourceArea::applySettings(qint32 listColour, int style, bool topmost)
{
    VList1->文本色(listColour);
    // Stored styles outside 0 to 2 fall back to 0: a stored 5 gives style 0.
    VList1->样式(style >= 0 && style <= 2 ? style : 0);
    Command3[1]->set复选值(topmost);
    setTopmost(topmost);
}

bool ResourceArea::showingSearch() const
{
    return state_.searchShown;
}

QString ResourceArea::pathText() const
{
    return Text1->text();
}

void ResourceArea::setPathText(const QString &text)
{
    Text1->setText(text);
}

QString ResourceArea::searchText() const
{
    return Text2->text();
}

void ResourceArea::setListEntryText(int id, const QString &name)
{
    // The row is found through the parallel ids; an id not listed changes nothing.
    const int i = state_.ItemIds.indexOf(id);
    if (i < 0)
        return;
    VList1->List(i, name);
    VList1->显示();
}

bool ResourceArea::hasListEntryWithText(const QString &text) const
{
    for (int i = 0; i < VList1->ListCount(); ++i) {
        if (VList1->List(i) == text)
            return true;
    }
    return false;
}

bool ResourceArea::selectListEntryWithText(const QString &text)
{
    // The first row with exactly this text is selected, which raises the list's click.
    for (int i = 0; i < VList1->ListCount(); ++i) {
        if (VList1->List(i) == text) {
            selectEntry(i);
            return true;
        }
    }
    return false;
}

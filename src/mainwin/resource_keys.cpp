// The keyboard of the resource area: one table of the keys that are not modify-menu entries
// (those carry their keys in the menu's own table), each running the handler its button or
// mouse gesture runs, so the lock rule and the messages are the same whichever way is used.
#include "mainwin/resource_area.h"

#include "content/content_area.h"
#include "controls/vlist.h"
#include "mainwin/modify_menu.h"
#include "mainwin/navigation.h"
#include "mainwin/search_menu.h"
#include "mainwin/window_state.h"
#include "platform/ui.h"
#include "engine/engine.h"

#include <QAction>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QWidget>

namespace
{

enum class Scope { List, Window };

struct KeySpec {
    const char16_t *name;
    QList<QKeyCombination> keys;
    Scope scope;
    void (ResourceArea::*handler)();
};

const KeySpec kKeys[] = {
    {u"打开", {Qt::Key_Return, Qt::Key_Enter}, Scope::List, &ResourceArea::openSelected},
    {u"上一级", {Qt::Key_Backspace, Qt::ALT | Qt::Key_Up}, Scope::List, &ResourceArea::goParent},
    {u"返回", {Qt::ALT | Qt::Key_Left}, Scope::List, &ResourceArea::goBack},
    {u"刷新", {Qt::Key_F5}, Scope::List, &ResourceArea::reload},
    {u"修改菜单", {Qt::Key_Menu, Qt::SHIFT | Qt::Key_F10}, Scope::List, &ResourceArea::popupModifyMenu},
    {u"搜索", {Qt::CTRL | Qt::Key_F}, Scope::Window, &ResourceArea::focusSearch},
    {u"路径", {Qt::CTRL | Qt::Key_L}, Scope::Window, &ResourceArea::focusPath},
};

} // namespace

void ResourceArea::addKeys()
{
    for (const KeySpec &k : kKeys) {
        QWidget *owner = k.scope == Scope::List ? static_cast<QWidget *>(VList1) : window_;
        if (!owner)
            continue;
        auto *a = new QAction(QString::fromUtf16(k.name), owner);
        QList<QKeySequence> keys;
        for (QKeyCombination c : k.keys)
            keys << QKeySequence(c);
        a->setShortcuts(keys);
        a->setShortcutContext(k.scope == Scope::List ? Qt::WidgetShortcut : Qt::WindowShortcut);
        connect(a, &QAction::triggered, this, k.handler);
        owner->addAction(a);
    }
    if (window_) {
        auto *quit = new QAction(QStringLiteral("关闭"), window_);
        quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
        quit->setShortcutContext(Qt::WindowShortcut);
        // Through the window's close, so the closing steps run as for the close box.
        connect(quit, &QAction::triggered, window_, &QWidget::close);
        window_->addAction(quit);
    }
    // Tab goes from the search box to the list and on to the card; the path box is reached
    // with Ctrl+L only.
    Text1->setFocusPolicy(Qt::ClickFocus);
    Text1->installEventFilter(this);
    connect(Text1, &QLineEdit::returnPressed, this, &ResourceArea::goToTypedPath);
    QWidget::setTabOrder(Text2, VList1);
    if (content_)
        QWidget::setTabOrder(VList1, content_);
}

void ResourceArea::openSelected()
{
    const int i = VList1->ListIndex();
    if (i < 0)
        return;
    if (VList1->Get图标(i) < 2) {
        双击();
        return;
    }
    if (content_ && showCard(state_.itemId(i)))
        content_->setFocus(Qt::OtherFocusReason);
}

void ResourceArea::reload()
{
    if (state_.searchShown) {
        search_->搜索加载文件表();
        return;
    }
    if (state_.CurrentFolderId < 0)
        return;
    const int i = VList1->ListIndex();
    const int id = state_.itemId(i);
    if (!加载文件表(state_.CurrentFolderId))
        return;
    const int at = state_.ItemIds.indexOf(id);
    if (id != 0 && at >= 0 && at != VList1->ListIndex())
        selectEntry(at);
}

void ResourceArea::popupModifyMenu()
{
    QRect r = VList1->itemRect(VList1->ListIndex());
    if (r.isEmpty())
        r = QRect(0, 0, 8, 8);
    modify_->menu()->popup(VList1->mapToGlobal(QPoint(r.left() + 8, r.bottom())));
}

void ResourceArea::focusSearch()
{
    Text2->setFocus(Qt::ShortcutFocusReason);
    Text2->selectAll();
}

void ResourceArea::focusPath()
{
    if (!editingPath()) {
        pathShown_ = Text1->text();
        // Search results' "搜索：" text is no path to start from.
        if (state_.searchShown)
            Text1->setText(路径文本(std::max(state_.CurrentFolderId, 0)));
        Text1->setReadOnly(false);
    }
    Text1->setFocus(Qt::ShortcutFocusReason);
    Text1->selectAll();
}

bool ResourceArea::editingPath() const
{
    return !Text1->isReadOnly();
}

void ResourceArea::endPathEdit()
{
    if (!editingPath())
        return;
    dropPathEdit();
    VList1->setFocus(Qt::OtherFocusReason);
}

void ResourceArea::dropPathEdit()
{
    Text1->setReadOnly(true);
    Text1->setText(pathShown_);
}

void ResourceArea::goToTypedPath()
{
    if (!editingPath())
        return;
    PathLookup found;
    try {
        found = folderAtPath(Text1->text(), [this](int id) { return mayList(id); });
    } catch (const dao::EngineError &e) {
        showStoreError(QStringLiteral("无法读文件夹！"), e);
        return;
    }
    // A lock that stayed closed has said so; a missing name is told. Either way the typed path
    // stays in the box to be put right, or given up with Esc.
    if (found.refused)
        return;
    if (found.folder < 0) {
        qjb::MsgBox(pathNotFoundMessage(found), qjb::vbExclamation, QStringLiteral("路径"));
        return;
    }
    if (!mayList(found.folder))
        return;
    Text1->setReadOnly(true);
    VList1->setFocus(Qt::OtherFocusReason);
    busy(true);
    加载文件表(FolderNavigator(state_).open(found.folder));
    busy(false);
}

bool ResourceArea::eventFilter(QObject *watched, QEvent *e)
{
    if (watched != Text1 || !editingPath())
        return QObject::eventFilter(watched, e);
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(e)->key() == Qt::Key_Escape) {
        endPathEdit();
        return true;
    }
    // Leaving the box gives the path up; a message or prompt over the window does not.
    if (e->type() == QEvent::FocusOut) {
        const Qt::FocusReason why = static_cast<QFocusEvent *>(e)->reason();
        if (why != Qt::ActiveWindowFocusReason && why != Qt::PopupFocusReason)
            dropPathEdit();
    }
    return QObject::eventFilter(watched, e);
}

// The keyboard of the resource area: one table of the keys that are not modify-menu entries
// (those carry their keys in the menu's own table), each running the handler its button or
// mouse gesture runs, so the lock rule and the messages are the same whichever way is used.
#include "mainwin/resource_area.h"

#include "content/content_area.h"
#include "controls/vlist.h"
#include "mainwin/modify_menu.h"
#include "mainwin/search_menu.h"
#include "mainwin/window_state.h"

#include <QAction>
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
    Text1->setFocus(Qt::ShortcutFocusReason);
    Text1->selectAll();
}

#include "mainwin/search_menu.h"

#include "controls/command.h"
#include "controls/vlist.h"
#include "mainwin/resource_area.h"
#include "mainwin/search.h"
#include "mainwin/window_state.h"
#include "platform/ui.h"
#include "engine/dao_database.h"
#include "engine/engine.h"
#include "search/search.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>

SearchMenu::SearchMenu(ResourceArea &area) : QObject(&area), area_(area)
{
    menu_ = new QMenu(area.Command8);
    menu_->setObjectName(QStringLiteral("搜索"));
    start_ = menu_->addAction(QStringLiteral("开始搜索"));
    menu_->addSeparator();
    scopes_[0] = menu_->addAction(QStringLiteral("↓↓搜索范围↓↓"));
    scopes_[0]->setEnabled(false);
    scopes_[1] = menu_->addSeparator();
    const QString captions[4] = {QStringLiteral("当前文件夹(仅名称)"), QStringLiteral("当前文件夹(名称与内容)"),
                                 QStringLiteral("所有(仅名称)"), QStringLiteral("所有(名称与内容)")};
    for (int i = 2; i <= 5; ++i) {
        scopes_[i] = menu_->addAction(captions[i - 2]);
        scopes_[i]->setCheckable(true);
        connect(scopes_[i], &QAction::triggered, this, [this, i] { setScope(i); });
    }
    setScope(5);
    connect(start_, &QAction::triggered, this, &SearchMenu::startSearch);
    connect(area.Text2, &QLineEdit::returnPressed, this, &SearchMenu::startSearch);
    connect(area.Command8, &qjb::Command::Click, this,
            [this] { menu_->popup(area_.Command8->mapToGlobal(QPoint(0, area_.Command8->height()))); });
    // Another listing takes the list: the rest of a search must not follow it there.
    connect(&area, &ResourceArea::listed, this, &SearchMenu::cancelSearch);
    // Once the first folder is on screen, the rows searches read are brought into memory on a
    // thread of their own, so that neither typing nor the first search waits for them.
    connect(&area, &ResourceArea::listed, this, [this] {
        if (!prepared_) {
            prepared_ = true;
            QTimer::singleShot(0, this, &SearchMenu::prepareStep);
        }
    });
    // A save only notes its card for the search index, so that it costs no more than without
    // one; the index takes the noted cards in every few seconds (and at close).
    connect(&indexTimer_, &QTimer::timeout, this, [this] {
        if (DAO数据库::已打开() && !running_)
            store::catchUpSearchIndex(DAO数据库::db());
    });
    indexTimer_.start(3000);
}

SearchMenu::~SearchMenu() = default;

int SearchMenu::scope() const
{
    for (int i = 2; i <= 5; ++i) {
        if (scopes_[i]->isChecked())
            return i;
    }
    return 5;
}

void SearchMenu::setScope(int index)
{
    for (int i = 2; i <= 5; ++i)
        scopes_[i]->setChecked(i == index);
}

void SearchMenu::startSearch()
{
    area_.state().RememberFolder(0);
    搜索加载文件表();
}

// Only painted: the entries' IDs, the selection and the open card wait for the whole result;
// the list takes no input until then.
void SearchMenu::paintFirstRows(const QList<ListEntry> &rows)
{
    qjb::VList *list = area_.VList1;
    list->Clear();
    for (const ListEntry &e : rows)
        list->AddItem(e.name, e.icon);
    list->刷新();
    list->repaint();
}

void SearchMenu::prepareStep()
{
    // Made on a thread of its own: a look here costs next to nothing, and is taken now and then.
    if (DAO数据库::已打开() && !store::prepareSearchAside(DAO数据库::db()))
        QTimer::singleShot(50, this, &SearchMenu::prepareStep);
}

void SearchMenu::cancelSearch()
{
    ++serial_;
    if (!running_)
        return;
    running_.reset();
    area_.VList1->setEnabled(true);
    QApplication::restoreOverrideCursor();
}

void SearchMenu::startOver()
{
    cancelSearch();
    prepared_ = false;
}

void SearchMenu::搜索加载文件表()
{
    cancelSearch();
    // A line still being edited in the open card is part of what the user expects to find.
    area_.saveCard();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QString t = area_.Text2->text();
    const int folder = area_.state().CurrentFolderId;
    QList<ListEntry> rows;
    QString why;
    bool failed = false;
    try {
        if (t.isEmpty()) {
            rows = 加载文件表条目(folder);
        } else {
            const SearchScope s = scopeOf(scope());
            const std::optional<int> where = s.allFolders ? std::nullopt : std::optional<int>(folder);
            // A word most cards hold has its first rows painted as soon as they are found; the
            // whole result follows, found a part at a time between turns of the event loop, and
            // is what the list keeps.
            bool complete = true;
            rows = 搜索记录前几条(t, s.namesOnly, where, area_.state().locks, kFirstRows, &complete);
            if (!complete) {
                paintFirstRows(rows);
                auto run = std::make_unique<store::SearchInParts>(DAO数据库::db(), t, s.namesOnly, where);
                if (!run->next(partRows)) {
                    running_ = std::move(run);
                    runningText_ = t;
                    runningNamesOnly_ = s.namesOnly;
                    runningFolder_ = where;
                    area_.VList1->setEnabled(false);
                    QTimer::singleShot(0, this, [this, serial = serial_] { continueSearch(serial); });
                    return;
                }
                rows = 搜索结果条目(run->hits(), t, s.namesOnly, where, area_.state().locks);
            }
            // Pinyin hits follow the literal ones, never among them.
            rows += 拼音搜索记录(t, s.namesOnly, where, area_.state().locks, &why);
        }
    } catch (const dao::EngineError &) {
        rows.clear();
        failed = true;
    }
    finishSearch(t, rows, failed, why);
}

void SearchMenu::continueSearch(quint64 serial)
{
    if (serial != serial_ || !running_)
        return;
    QList<ListEntry> rows;
    QString why;
    bool failed = false;
    try {
        if (!running_->next(partRows)) {
            QTimer::singleShot(0, this, [this, serial] { continueSearch(serial); });
            return;
        }
        rows = 搜索结果条目(running_->hits(), runningText_, runningNamesOnly_, runningFolder_, area_.state().locks);
        rows += 拼音搜索记录(runningText_, runningNamesOnly_, runningFolder_, area_.state().locks, &why);
    } catch (const dao::EngineError &) {
        failed = true;
    }
    running_.reset();
    area_.VList1->setEnabled(true);
    finishSearch(runningText_, rows, failed, why);
}

void SearchMenu::finishSearch(const QString &text, const QList<ListEntry> &rows, bool failed, const QString &why)
{
    // Before the first hit is selected: its card goes through the lock rule like any other.
    area_.state().searchShown = true;
    area_.fill(rows);
    area_.Text1->setText(QStringLiteral("搜索：") + text + (why.isEmpty() ? QString() : QStringLiteral("　") + why));
    QApplication::restoreOverrideCursor();
    if (failed)
        qjb::MsgBox(kSearchFailedMessage, qjb::vbOKOnly);
    emit area_.listed();
}

/*
 * Shows a modal list of icons 2 to 179, preselects the icon of the resource list's current item,
 * and on a double-click on an item passes the choice to the resource list's Set图标 and emits 图标选定.
 * 选择图标 builds the dialog, runs it and returns chosenIcon(). The list is filled by a 100 ms timer
 * that fires once after construction, and the event filter keeps double-click positions so that
 * choose can tell an item from empty space.
 */
#include "controls/icon_chooser.h"

#include "controls/fonts.h"
#include "controls/vlist.h"

#include <QMouseEvent>

#include <algorithm>

namespace qjb
{

namespace
{

constexpr int kFirstIcon = 2;
constexpr int kLastIcon = 179;

} // namespace

Form4::Form4(VList *resourceList, bool keepOnTop, QWidget *owner) : QDialog(owner), m_resource(resourceList)
{
    setWindowTitle(QStringLiteral("设置图标"));
    // Topmost is decided before showing: changing it later would hide the modal window.
    Qt::WindowFlags flags = Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
    if (keepOnTop)
        flags |= Qt::WindowStaysOnTopHint;
    setWindowFlags(flags);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setFixedSize(2865 / 15, 4710 / 15 - 6);

    m_list = new VList(this);
    m_list->setGeometry(75 / 15, 45 / 15, 2700 / 15, 4500 / 15);
    m_list->样式(1);
    m_list->BorderStyle(0);
    m_list->底色(0xFFFFFF);
    m_list->Font(宋体(9));
    m_list->installEventFilter(this);
    connect(m_list, &VList::双击, this, &Form4::choose);

    m_timer1.setInterval(100);
    connect(&m_timer1, &QTimer::timeout, this, &Form4::start);
    m_timer1.start();
}

int Form4::选择图标(VList *resourceList, bool keepOnTop, QWidget *owner)
{
    Form4 chooser(resourceList, keepOnTop, owner);
    chooser.exec();
    return chooser.chosenIcon();
}

void Form4::start()
{
    m_timer1.stop();
    if (!m_resource)
        return;
    m_list->头像(m_resource->头像());
    // Each item's number is its icon, so the list row is the icon minus 2.
    for (int i = kFirstIcon; i <= kLastIcon; ++i)
        m_list->AddItem(QString::number(i), i);
    const int k = m_resource->Get图标(m_resource->ListIndex());
    m_list->刷新();
    // Folders (0 and 1) have no item here: nothing is selected then.
    m_list->ListIndex(std::max(k - kFirstIcon, -1));
}

bool Form4::eventFilter(QObject *watched, QEvent *event)
{
    // The filter runs before the list handles the event, so choose sees this click's position.
    if (watched == m_list && event->type() == QEvent::MouseButtonDblClick)
        m_lastDoubleClick = static_cast<QMouseEvent *>(event)->position().toPoint();
    return QDialog::eventFilter(watched, event);
}

void Form4::choose()
{
    const int r = m_resource ? m_resource->ListIndex() : -1;
    // A double-click on empty space chooses nothing, even with the current icon still selected.
    const bool onItem = m_list->model().itemAt(m_lastDoubleClick.x(), m_lastDoubleClick.y()) >= 0;
    const int a = m_list->ListIndex();
    if (onItem && a >= 0 && r >= 0) {
        const int k = m_list->Get图标(a);
        m_resource->Set图标(r, k);
        m_chosen = k;
        emit 图标选定(r, k);
    }
    // The dialog closes on every double-click, whether an icon was chosen or not.
    accept();
}

} // namespace qjb

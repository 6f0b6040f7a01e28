#pragma once
// The resource area with a real content area on an offscreen window, over a database of its
// own; a host that wires the two as the main window does.

#include "content/content_area.h"
#include "content/content_host.h"
#include "controls/vlist.h"
#include "mainwin/modify_menu.h"
#include "mainwin/password_prompt.h"
#include "mainwin/resource_area.h"
#include "mainwin/window_state.h"

#include <QAction>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <deque>
#include <functional>
#include <memory>

#include "resource_fixture.h"
#include "widget_test_env.h"

// Types text into a box: key by key where the test library has keys for it, the rest as
// input the box receives in one piece (as an input method gives it).
inline void typeInto(QLineEdit *box, const QString &text)
{
    for (QChar c : text) {
        if (c.unicode() >= 0x20 && c.unicode() < 0x7f)
            QTest::keyClick(box, c.toLatin1());
        else
            box->insert(QString(c));
    }
}

class ResourceHost : public ContentHost
{
  public:
    QString pathText() const override { return area->pathText(); }
    void setPathText(const QString &text) override { area->setPathText(text); }
    QString searchText() const override { return area->searchText(); }
    void setListEntryText(int id, const QString &name) override { area->setListEntryText(id, name); }
    bool hasListEntryWithText(const QString &text) const override { return area->hasListEntryWithText(text); }
    bool selectListEntryWithText(const QString &text) override { return area->selectListEntryWithText(text); }
    int shownPage() const override { return -1; }
    void scrollHelpPage(int) override {}
    void scrollResourceList(int) override {}
    ResourceArea *area = nullptr;
};

// Answers every password question through the real prompt: types the next scripted text into
// it (both boxes in the set mode) and presses Enter; a prompt still open after that is
// cancelled. Messages are recorded as RecordingUi does.
class TypingUi : public qjb::test::RecordingUi
{
  public:
    QString passwordPrompt(const QString &title, const QString &name, const QString &expected) override
    {
        prompts.push_back(title + u'|' + name + u'|' + expected);
        PasswordPrompt p;
        p.prepare(title, name, expected);
        p.show();
        const QString text = typed.empty() ? QString() : typed.front();
        if (!typed.empty())
            typed.pop_front();
        typeInto(p.passwordBox(), text);
        if (!p.checkMode())
            typeInto(p.confirmBox(), text);
        QTest::keyClick(p.checkMode() ? p.passwordBox() : p.confirmBox(), Qt::Key_Return);
        if (p.isVisible())
            p.reject();
        return p.result();
    }
    std::deque<QString> typed;
};

class ResourceAreaTest : public ResourceStoreTest
{
  protected:
    void SetUp() override
    {
        ResourceStoreTest::SetUp();
        passwordFailureCount() = 0;
        window = std::make_unique<QWidget>();
        window->resize(kW, kH);
        content = new ContentArea(&host, window.get());
        content->setGeometry(0, 0, kW, kH);
        area = new ResourceArea(content, state, content, window.get());
        host.area = area;
        area->place(kW, kH);
        realAskText = area->modifyMenu()->askText;
        area->modifyMenu()->askText = [this](const QString &, const QString &title) {
            asked << title;
            return answers.isEmpty() ? QString() : answers.takeFirst();
        };
        window->show();
    }
    void TearDown() override
    {
        window.reset();
        passwordFailureCount() = 0;
        ResourceStoreTest::TearDown();
    }

    void click(QWidget *w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(5, 5)); }
    void trigger(int entry) { area->modifyMenu()->菜单(entry)->trigger(); }
    QAction *entry(int i) { return area->modifyMenu()->菜单(i); }
    qjb::VList *list() { return area->VList1; }
    QStringList shown()
    {
        QStringList names;
        for (int i = 0; i < list()->ListCount(); ++i)
            names << list()->List(i);
        return names;
    }
    int indexOf(const QString &name) { return shown().indexOf(name); }
    void show(int folderId)
    {
        state.setCurrentFolder(folderId);
        area->加载文件表(folderId);
    }
    // Types into the search box and presses Enter, as the user starts a search.
    void search(const QString &text)
    {
        area->Text2->clear();
        typeInto(area->Text2, text);
        QTest::keyClick(area->Text2, Qt::Key_Return);
    }

    static constexpr int kW = 640, kH = 420;
    WindowState state;
    ResourceHost host;
    std::unique_ptr<QWidget> window;
    ContentArea *content = nullptr;
    ResourceArea *area = nullptr;
    QStringList asked, answers;
    std::function<QString(const QString &, const QString &)> realAskText;
};

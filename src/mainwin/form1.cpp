#include "mainwin/form1.h"

#include "content/content_area.h"
#include "controls/fonts.h"
#include "controls/graphics.h"
#include "controls/vlist.h"
#include "mainwin/busy.h"
#include "mainwin/emblem.h"
#include "mainwin/pages.h"
#include "mainwin/resource_area.h"
#include "mainwin/startup_steps.h"
#include "platform/paths.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QThread>
#include <QVBoxLayout>

namespace qjb {

Form1::Form1(QWidget *parent) : QWidget(parent)
{
    initControlImages();
    AppDir = appDir();
    setWindowTitle(qjb::windowTitle());
    // The desktop adds a set display name to every window's title; the titles are whole already.
    QGuiApplication::setApplicationDisplayName(QString());
    setFont(宋体(9));
    resize(kDesignWidth, kDesignHeight);

    buildSplash();
    // Every dialog and prompt gives the keyboard back to where it was in this window.
    qApp->installEventFilter(new DialogFocus(this));
    更新检查 = defaultUpdateCheck();

    结束程序 = [this] {
        hide();
        QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    };

    Timer3.setInterval(100);
    Timer3.setSingleShot(true);
    connect(&Timer3, &QTimer::timeout, this, &Form1::startUp);
}

void Form1::ensureBuilt()
{
    if (Picture1)
        return;
    Picture1 = new ContentArea(this, this);
    Picture1->setGeometry(0, 0, width(), height());
    resource = new ResourceArea(Picture1, state, Picture1, this);
    pages = new PageArea(Picture1);
    emblem = new Emblem(Picture1);
    Picture3 = new BusyStrip(this);
    // The settings and tasks pages come once the window is whole on the screen (startUp).

    resource->showBusy = [this] { ShowBusy(); };
    resource->hideBusy = [this] { HideBusy(); };
    resource->openPage = [this](int page) { pages->openPage(page); };
    connect(pages, &PageArea::homeRequested, resource, &ResourceArea::home);
    connect(Picture1, &ContentArea::logoClicked, this, &Form1::showAbout);
    connect(&鼠标滚轮1, &MouseWheel::WheelScroll, Picture1, &ContentArea::WheelScroll);
    connect(&state.locks.backups, &BackupSeals::idle, this, [this] {
        if (!waitingForBackups_)
            return;
        waitingForBackups_ = false;
        HideBusy(); // and closes, as asked
    });
    Picture3->setGeometry(0, height() - BusyStrip::kHeight, width(), BusyStrip::kHeight);
    // Whatever was built after it, the splash stays on top until start-up is over.
    Frame2->raise();
    Picture1->show();
    emblem->show();
}

bool Form1::eventFilter(QObject *watched, QEvent *e)
{
    // The splash is on screen: build the rest of the window while the start-up timer waits.
    if (watched == Frame2 && e->type() == QEvent::Paint && !Picture1)
        QMetaObject::invokeMethod(this, &Form1::ensureBuilt, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, e);
}

Form1::~Form1()
{
    Timer3.stop();
    if (indexCheck_) {
        // Only reads, on its own connection: it ends by itself.
        indexCheck_->wait();
        delete indexCheck_;
    }
    鼠标滚轮1.DisableWheel();
    // The children refer to the window's state and timers, members that QWidget's own
    // destructor would outlive: they go first.
    while (!children().isEmpty())
        delete children().constFirst();
}

void Form1::buildSplash()
{
    Frame2 = new QFrame(this);
    Frame2->setAutoFillBackground(true);
    QPalette pal = Frame2->palette();
    pal.setColor(QPalette::Window, QColor(0, 128, 140));
    pal.setColor(QPalette::WindowText, Qt::white);
    Frame2->setPalette(pal);
    auto *layout = new QVBoxLayout(Frame2);
    layout->addStretch(2);
    Frame2Captions[0] = new QLabel(QStringLiteral("欢迎使用璇舸晴笺簿"), Frame2);
    Frame2Captions[0]->setFont(黑体(18));
    Frame2Captions[1] = new QLabel(QStringLiteral("加载文件中...."), Frame2);
    Frame2Captions[1]->setFont(宋体(10));
    for (QLabel *l : Frame2Captions) {
        l->setAlignment(Qt::AlignCenter);
        layout->addWidget(l);
    }
    layout->addStretch(3);
    Frame2->setGeometry(rect());
    Frame2->raise();
    Frame2->installEventFilter(this);
}

void Form1::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    if (!shownOnce_) {
        shownOnce_ = true;
        Timer3.start();
    }
}

void Form1::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    // The splash covers the window whatever its size while starting.
    Frame2->setGeometry(rect());
    if (Picture3)
        Picture3->setGeometry(0, height() - BusyStrip::kHeight, width(), BusyStrip::kHeight);
    if (Timer3.isActive() || !started_ || isMinimized())
        return;
    layoutWindow();
}

void Form1::layoutWindow()
{
    if (!Picture1)
        return;
    Picture1->setGeometry(0, 0, width(), height());
    const int w = Picture1->width();
    const int h = Picture1->height();
    if (w > 340 && h > 195) {
        resource->place(w, h);
        Picture1->layoutFor(w, h);
    }
    Picture1->显示();
    pages->relayout();
}

void Form1::ShowBusy()
{
    if (!busy_)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    busy_ = true;
    Picture3->setGeometry(0, height() - BusyStrip::kHeight, width(), BusyStrip::kHeight);
    Picture3->show();
    Picture3->raise();
    Picture3->Timer2.start();
    Picture3->tick();
    if (!busyFocus_)
        busyFocus_.emplace(this);
    Picture1->setEnabled(false);
    pages->Picture2[1]->setEnabled(false);
    Picture3->repaint();
}

void Form1::HideBusy()
{
    Picture1->setEnabled(true);
    pages->Picture2[1]->setEnabled(true);
    busyFocus_.reset(); // gives the focus back
    Picture3->hide();
    Picture3->Timer2.stop();
    if (busy_)
        QApplication::restoreOverrideCursor();
    busy_ = false;
    if (closeWhenIdle_) {
        closeWhenIdle_ = false;
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    }
}

QString Form1::pathText() const
{
    return resource->pathText();
}

void Form1::setPathText(const QString &text)
{
    resource->setPathText(text);
}

QString Form1::searchText() const
{
    return resource->searchText();
}

void Form1::setListEntryText(int id, const QString &name)
{
    resource->setListEntryText(id, name);
}

bool Form1::hasListEntryWithText(const QString &text) const
{
    return resource->hasListEntryWithText(text);
}

bool Form1::selectListEntryWithText(const QString &text)
{
    return resource->selectListEntryWithText(text);
}

int Form1::shownPage() const
{
    return pages->shownPage();
}

void Form1::scrollHelpPage(int delta)
{
    pages->scrollHelp(delta);
}

void Form1::scrollResourceList(int delta)
{
    VList *list = resource->list();
    list->滚动条值(std::max(0, list->滚动条值() + delta));
    list->显示();
}

} // namespace qjb

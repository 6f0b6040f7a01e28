// The stalls a user meets while the main window works: the real window, in this process, on a
// data folder of N cards. While each scenario runs, a key is typed into the card being edited
// every 100 ms (posted from another thread, as the window system would deliver it) and timed to
// the edit box's repaint; a 5 ms timer's lateness gives the longest gap of the event loop.
// Per scenario: the longest stall, the 99th percentile and the count over 50 ms, of both.
//
// Run: build/bin/bench_stalls [--cards N] [--scenario NAME]... [--typing-seconds S]
// Scenarios: startup, import, typing, backup, lock (a lock and an unlock of a folder of 10,000
// cards), compact, restore; all of them by default, in that order. The databases are built once
// and kept under /tmp/qjb_winbench. QT_QPA_PLATFORM=offscreen unless DISPLAY is set.

#include "bench_data.h"

#include "content/content_area.h"
#include "crypto/folder_lock.h"
#include "controls/vlist.h"
#include "mainwin/form1.h"
#include "mainwin/modify_menu.h"
#include "mainwin/resource_area.h"
#include "platform/ui.h"
#include "settings/backup_list_dialog.h"
#include "settings/tasks_page.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QInputDevice>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// Answers every question the way a user going on with the work would: yes, the right password,
// the offered file.
class ScriptedUi : public qjb::UserInterface {
public:
    QString importFile;
    QString folderPassword = QStringLiteral("芝麻开门");
    QStringList said;
    int messageBox(const QString &text, int flags, const QString &) override
    {
        said << text;
        return (flags & 7) == qjb::vbYesNo || (flags & 7) == qjb::vbYesNoCancel ? qjb::vbYes : qjb::vbOK;
    }
    void errorReport(const QString &, const QString &, const QString &description, const QString &errorText) override
    {
        said << QStringLiteral("error report: ") + description + u' ' + errorText;
    }
    QString passwordPrompt(const QString &, const QString &, const QString &expectedDigest) override
    {
        if (expectedDigest.isEmpty())
            return folderPassword;
        // As the prompt does with a right password: a sealed lock's key is unwrapped for the run,
        // and the answer is what the check expects.
        文件夹密码核对(expectedDigest, folderPassword);
        return expectedDigest;
    }
    QString openFileName(const QString &, const QString &, const QString &) override { return importFile; }
    // The import's questions: a CSV table, into a new folder.
    int chooseItem(const QString &, const QString &label, const QStringList &items) override
    {
        if (label.contains(QStringLiteral("放在哪里")))
            return int(items.size()) - 1;
        for (int i = 0; i < items.size(); ++i)
            if (items[i].startsWith(QStringLiteral("CSV")))
                return i;
        return -1;
    }
};

struct Stats {
    double max = 0, p99 = 0;
    int over50 = 0;
    size_t n = 0;
};

Stats stats(std::vector<double> v)
{
    Stats s;
    s.n = v.size();
    if (v.empty())
        return s;
    std::sort(v.begin(), v.end());
    s.max = v.back();
    s.p99 = v[std::min(v.size() - 1, size_t(v.size() * 0.99))];
    s.over50 = int(std::count_if(v.begin(), v.end(), [](double x) { return x > 50; }));
    return s;
}

// Types into the edit box from a thread of its own and times each key to the box's repaint;
// times the event loop's gaps with a 5 ms timer.
class StallMeter : public QObject {
public:
    explicit StallMeter(qjb::Form1 &w) : w_(w)
    {
        tick_.setTimerType(Qt::PreciseTimer);
        tick_.setInterval(5);
        connect(&tick_, &QTimer::timeout, this, [this] {
            const auto now = Clock::now();
            if (measuring_)
                gaps_.push_back(std::max(0.0, std::chrono::duration<double, std::milli>(now - lastTick_).count() - 5));
            lastTick_ = now;
        });
        qApp->installEventFilter(this);
        // Made here, on the interface thread: the typist's key events refer to it.
        QInputDevice::primaryKeyboard();
        typist_ = std::thread([this] { type(); });
    }
    ~StallMeter() override
    {
        stop_ = true;
        typist_.join();
        qApp->removeEventFilter(this);
    }

    void begin()
    {
        keys_.clear();
        gaps_.clear();
        waitingPaint_.clear();
        lastTick_ = Clock::now();
        measuring_ = true;
        tick_.start();
    }
    void end()
    {
        measuring_ = false;
        tick_.stop();
    }
    void setTarget(QLineEdit *edit) { target_.store(edit); }
    const std::vector<double> &keys() const { return keys_; }
    const std::vector<double> &gaps() const { return gaps_; }

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (o != target_.load())
            return false;
        if (e->type() == QEvent::KeyPress && e->spontaneous() == false) {
            Clock::time_point posted;
            {
                std::lock_guard<std::mutex> hold(lock_);
                if (posted_.empty())
                    return false;
                posted = posted_.front();
                posted_.pop_front();
            }
            auto *edit = static_cast<QLineEdit *>(o);
            // A key the box cannot take (hidden, or disabled while the window is busy) is over
            // when it arrives.
            if (!edit->isVisible() || !edit->isEnabled()) {
                if (measuring_)
                    keys_.push_back(msSince(posted));
            } else {
                waitingPaint_.push_back(posted);
            }
        } else if (e->type() == QEvent::Paint && !waitingPaint_.empty()) {
            for (const auto &t : waitingPaint_)
                if (measuring_)
                    keys_.push_back(msSince(t));
            waitingPaint_.clear();
        }
        return false;
    }

private:
    void type()
    {
        int n = 0;
        auto next = Clock::now();
        while (!stop_) {
            next += std::chrono::milliseconds(100);
            std::this_thread::sleep_until(next);
            QLineEdit *edit = target_.load();
            if (!edit || !measuring_)
                continue;
            // Letters and backspaces in turn, so that the line stays short.
            const bool letter = n++ % 2 == 0;
            {
                std::lock_guard<std::mutex> hold(lock_);
                posted_.push_back(Clock::now());
            }
            QCoreApplication::postEvent(edit, new QKeyEvent(QEvent::KeyPress, letter ? Qt::Key_A : Qt::Key_Backspace,
                                                            Qt::NoModifier, letter ? QStringLiteral("a") : QString()));
        }
    }

    qjb::Form1 &w_;
    QTimer tick_;
    Clock::time_point lastTick_;
    std::atomic<bool> measuring_{false}, stop_{false};
    std::atomic<QLineEdit *> target_{nullptr};
    std::mutex lock_;
    std::deque<Clock::time_point> posted_;
    std::vector<Clock::time_point> waitingPaint_;
    std::vector<double> keys_, gaps_;
    std::thread typist_;
};

void printHeader()
{
    std::printf("%-12s %9s | %-28s | %-28s | %s\n", "scenario", "took s", "key to repaint: max  p99  >50", "loop gap: max  p99  >50",
                "keys");
}

void printRow(const char *name, double seconds, const StallMeter &m)
{
    const Stats k = stats(m.keys()), g = stats(m.gaps());
    std::printf("%-12s %9.2f | %10.0f %7.0f %8d  | %10.0f %7.0f %8d  | %zu\n", name, seconds, k.max, k.p99, k.over50,
                g.max, g.p99, g.over50, k.n);
    std::fflush(stdout);
}

// Lets the event loop run for a while.
void settle(int ms)
{
    QTest::qWait(ms);
}

// Runs one step of the window from the event loop (so that the meter sees it block), waits for
// `done` (work it leaves to threads or timers), then a second more for what follows it.
double runStep(StallMeter &m, const std::function<void()> &step, const std::function<bool()> &done = {},
               int timeoutMs = 30 * 60 * 1000)
{
    m.begin();
    const auto t = Clock::now();
    bool ran = false;
    QTimer::singleShot(0, [&] {
        step();
        ran = true;
    });
    QTest::qWaitFor([&] { return ran && (!done || done()); }, timeoutMs);
    const double took = msSince(t) / 1000;
    settle(1000);
    m.end();
    return took;
}

// The card being edited: the home card's first line in the edit box.
QLineEdit *editCard(qjb::Form1 &w)
{
    w.Picture1->editKeyLine();
    QTest::qWait(50);
    return w.Picture1->Text && w.Picture1->Text->isVisible() ? w.Picture1->Text : nullptr;
}

bool selectFolder(qjb::Form1 &w, const QString &name)
{
    w.resource->home();
    QTest::qWait(50);
    if (w.state.CurrentFolderId != 0) {
        // The home card's folder: up to the top level.
        w.resource->加载文件表(0);
        QTest::qWait(50);
    }
    return w.resource->selectListEntryWithText(name);
}

QString importFile(int cards)
{
    const QString path = winbench::cacheDir() + QStringLiteral("/import_%1.csv").arg(cards);
    if (QFile::exists(path))
        return path;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        winbench::die(QStringLiteral("cannot write ") + path);
    QByteArray out = QStringLiteral("名称,电话,网址,地址\n").toUtf8();
    for (int i = 0; i < cards; ++i)
        out += QStringLiteral("导入%1,0571-%2,http://www.example.com/%1,杭州西湖区%1号\n").arg(i).arg(80000000 + i).toUtf8();
    f.write(out);
    return path;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int cards = 100000;
    int typingSeconds = 180;
    QStringList scenarios;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (qstrcmp(argv[i], "--cards") == 0)
            cards = atoi(argv[i + 1]);
        else if (qstrcmp(argv[i], "--scenario") == 0)
            scenarios << QString::fromLocal8Bit(argv[i + 1]);
        else if (qstrcmp(argv[i], "--typing-seconds") == 0)
            typingSeconds = atoi(argv[i + 1]);
    }
    const QStringList all{QStringLiteral("startup"), QStringLiteral("import"), QStringLiteral("typing"),
                          QStringLiteral("backup"),  QStringLiteral("lock"),   QStringLiteral("compact"),
                          QStringLiteral("restore")};
    if (scenarios.isEmpty())
        scenarios = all;
    for (const QString &s : scenarios)
        if (!all.contains(s))
            winbench::die(QStringLiteral("unknown scenario ") + s + QStringLiteral("; one of ") + all.join(u' '));
    auto wants = [&](const char *s) { return scenarios.contains(QLatin1String(s)); };

    ScriptedUi ui;
    qjb::setUserInterface(&ui);
    if (wants("import"))
        ui.importFile = importFile(100000);
    winbench::cachedDatabase(cards);
    QTemporaryDir dir;
    winbench::prepareDataFolder(dir.path(), cards);
    qputenv("QJB_APPDIR", dir.path().toUtf8());
    std::printf("%d cards, data folder %s, platform %s\n", cards, qPrintable(dir.path()),
                qPrintable(QGuiApplication::platformName()));
    printHeader();

    {
        qjb::Form1 w;
        w.更新检查 = [](QWidget *) { return false; };
        w.结束程序 = [] { winbench::die(QStringLiteral("the window ended the program")); };
        StallMeter meter(w);

        // Start-up: no card to type into yet; the loop's gaps from show to the first full paint.
        meter.begin();
        const auto t0 = Clock::now();
        w.show();
        QTest::qWaitFor([&] { return w.started(); }, 30 * 60 * 1000);
        const double startSeconds = msSince(t0) / 1000;
        settle(1000);
        meter.end();
        if (wants("startup"))
            printRow("startup", startSeconds, meter);

        auto typeInto = [&] {
            QLineEdit *edit = editCard(w);
            for (int tries = 0; !edit && tries < 3; ++tries) {
                // The home card, listed again, else the first card listed.
                w.resource->home();
                QTest::qWait(300);
                edit = editCard(w);
                qjb::VList *list = w.resource->list();
                for (int i = 0; !edit && i < list->ListCount(); ++i) {
                    if (list->Get图标(i) >= 2) {
                        w.resource->selectEntry(i);
                        QTest::qWait(100);
                        edit = editCard(w);
                        break;
                    }
                }
            }
            if (!edit)
                std::printf("(no card open to type into: only the loop is measured)\n");
            meter.setTarget(edit);
        };
        typeInto();

        if (wants("import")) {
            const double s = runStep(meter, [&] { w.tasksPage->选择输入(); });
            printRow("import", s, meter);
            typeInto();
        }
        if (wants("typing")) {
            const double s = runStep(meter, [&] {}, [&, t = Clock::now()] { return msSince(t) > typingSeconds * 1000.0; });
            printRow("typing", s, meter);
        }
        if (wants("backup") || wants("restore")) {
            const double s = runStep(meter, [&] { w.tasksPage->开始备份(false); },
                                     [&] { return !w.tasksPage->backupRunning(); });
            if (wants("backup"))
                printRow("backup", s, meter);
            typeInto();
        }
        if (wants("lock")) {
            meter.setTarget(nullptr);
            if (!selectFolder(w, QStringLiteral("文件夹0")))
                winbench::die(QStringLiteral("no folder 文件夹0 to lock"));
            meter.setTarget(w.Picture1->Text);
            double s = runStep(meter, [&] { w.resource->modifyMenu()->lock(); },
                               [&] { return !w.state.locks.backups.running(); });
            printRow("lock", s, meter);
            selectFolder(w, QStringLiteral("文件夹0"));
            s = runStep(meter, [&] { w.resource->modifyMenu()->lock(); },
                        [&] { return !w.state.locks.backups.running(); });
            printRow("unlock", s, meter);
            w.resource->home();
            typeInto();
        }
        if (wants("compact")) {
            const double s = runStep(meter, [&] { w.tasksPage->优化数据库(); });
            printRow("compact", s, meter);
            typeInto();
        }
        if (wants("restore")) {
            const double s = runStep(meter, [&] {
                QTimer::singleShot(0, [] {
                    if (auto *d = qobject_cast<BackupListDialog *>(QApplication::activeModalWidget())) {
                        d->list->setCurrentRow(0);
                        d->restoreButton->click();
                    }
                });
                w.tasksPage->从备份恢复();
            });
            printRow("restore", s, meter);
        }
        meter.setTarget(nullptr);
        w.close();
        QTest::qWaitFor([&] { return !w.isVisible(); }, 600000);
    }
    std::printf("times in ms; keys every 100 ms into the edit box, the loop measured by a 5 ms timer\n");
    if (!ui.said.isEmpty())
        std::printf("the window said:\n  %s\n", qPrintable(ui.said.join(QStringLiteral("\n  "))));
    qjb::setUserInterface(nullptr);
    return 0;
}

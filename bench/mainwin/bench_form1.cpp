// Main window timings, printed as medians:
//  - the start-up timer's work (every step but the update check) on a database of 100,000
//    cards in 100 folders, one of which holds 10,000 entries and is the home folder;
//  - the first paint of the window after process start, against a bare Qt window started and
//    measured the same way in the same run.
// Run: build/bin/bench_form1 [runs]   (QT_QPA_PLATFORM=offscreen works too)

#include "mainwin/form1.h"
#include "platform/ui.h"
#include "engine/dao_database.h"
#include "store/record_ops.h"
#include "store/template_db.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const QString kPassword = QStringLiteral("q]舟7桦岭雁R花草树木");

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Prints the first paint of any widget and quits; the parent times the whole process up to
// that line.
class PaintProbe : public QObject {
public:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint && !done) {
            done = true;
            QMetaObject::invokeMethod(qApp, [] {
                std::printf("painted\n");
                std::fflush(stdout);
                QCoreApplication::exit(0);
            }, Qt::QueuedConnection);
        }
        return false;
    }
    bool done = false;
};

class BareWindow : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), Qt::white); }
};

int childMain(int argc, char **argv, bool form)
{
    QApplication app(argc, argv);
    PaintProbe probe;
    if (form) {
        qjb::Form1 w;
        w.更新检查 = [](QWidget *) { return false; };
        app.installEventFilter(&probe);
        w.show();
        return app.exec();
    }
    BareWindow w;
    w.resize(362, 220);
    app.installEventFilter(&probe);
    w.show();
    return app.exec();
}

double timeChild(const QString &program, const QString &mode, const QString &appDir)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QJB_APPDIR"), appDir);
    p.setProcessEnvironment(env);
    QElapsedTimer t;
    t.start();
    p.start(program, {mode});
    if (!p.waitForStarted(10000))
        return -1;
    while (!p.canReadLine() && p.state() != QProcess::NotRunning)
        p.waitForReadyRead(10);
    const double ms = t.nsecsElapsed() / 1e6;
    p.waitForFinished(10000);
    return ms;
}

// 100,000 cards in 100 top-level folders; the home card sits in folder 1, which holds 10,000.
void fill(const QString &path)
{
    QString why;
    if (!store::createTemplate(path, kPassword, &why)) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        std::exit(1);
    }
    DAO数据库::打开数据库(path, kPassword);
    auto &db = DAO数据库::db();
    db.BeginTrans();
    int home = 0;
    const QString content = QStringLiteral("电话:0571-88886666 手机:13900001111\r\n网址:http://www.example.com\r\n地址：杭州");
    for (int f = 0; f < 100; ++f) {
        const int folder = 新建文件夹记录(0, QStringLiteral("文件夹%1").arg(f));
        const int n = f == 0 ? 10000 : 90000 / 99 + (f <= 90000 % 99 ? 1 : 0);
        for (int i = 0; i < n; ++i) {
            const int id = 新建文件记录(folder, QStringLiteral("名片%1_%2").arg(f).arg(i), 2 + i % 170, content);
            if (f == 0 && i == 5000)
                home = id;
        }
    }
    db.CommitTrans();
    写设置(QStringLiteral("主页"), QString::number(home));
    DAO数据库::关闭数据库();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && (qstrcmp(argv[1], "form") == 0 || qstrcmp(argv[1], "bare") == 0))
        return childMain(argc, argv, qstrcmp(argv[1], "form") == 0);

    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(3, QByteArray(argv[1]).toInt()) : 9;
    QTemporaryDir dir;
    const QString appDir = dir.path() + u'/';
    qputenv("QJB_APPDIR", dir.path().toUtf8());
    std::printf("filling a database of 100,000 cards...\n");
    std::fflush(stdout);
    fill(appDir + QStringLiteral("通讯数据.TX5"));

    qjb::ConsoleUserInterface console;
    qjb::setUserInterface(&console);
    std::vector<double> startup;
    for (int r = 0; r < runs; ++r) {
        qjb::Form1 w;
        w.更新检查 = [](QWidget *) { return false; };
        w.结束程序 = [] {};
        w.show();
        if (!QTest::qWaitForWindowExposed(&w)) {
            std::fprintf(stderr, "the window was never shown\n");
            return 1;
        }
        w.Timer3.stop();
        QElapsedTimer t;
        bool done = false;
        QObject::connect(&w, &qjb::Form1::startedUp, [&] { done = true; });
        // The timer's work, as the timer runs it: from its (immediate) tick to the end of the last step.
        w.Timer3.setInterval(0);
        t.start();
        w.Timer3.start();
        if (!QTest::qWaitFor([&] { return done; }, 60000)) {
            std::fprintf(stderr, "start-up did not finish\n");
            return 1;
        }
        startup.push_back(t.nsecsElapsed() / 1e6);
        w.close();
    }
    std::printf("start-up timer's work (steps 1, 3-14), median of %d: %.2f ms (target <= 50 ms)\n", runs,
                median(startup));
    std::fflush(stdout);

    std::vector<double> bare, form;
    const QString self = QCoreApplication::applicationFilePath();
    for (int r = 0; r < runs; ++r) {
        bare.push_back(timeChild(self, QStringLiteral("bare"), dir.path()));
        form.push_back(timeChild(self, QStringLiteral("form"), dir.path()));
    }
    const double b = median(bare), f = median(form);
    std::printf("first paint after process start, median of %d: bare Qt window %.1f ms, main window %.1f ms, "
                "ratio %.2f (target <= 1.2)\n",
                runs, b, f, b > 0 ? f / b : 0);
    qjb::setUserInterface(nullptr);
    return 0;
}

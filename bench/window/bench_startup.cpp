// The CPU time of a start, from process start to the first full paint of the main window (start-up
// over, the card area painted at the window's final size), against a bare Qt window of the same
// size started and measured the same way in the same run. Each start is a process of its own;
// the medians are printed per database size, with the window's first shown size against its
// final one.
// Run: build/bin/bench_startup [--runs N] [--cards N]...   (default: 0, 100000 and 1000000 cards)
// QT_QPA_PLATFORM=offscreen works too.

#include "bench_data.h"

#include "content/content_area.h"
#include "mainwin/form1.h"
#include "platform/ui.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLibraryInfo>
#include <QLocale>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double cpuMs()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Prints "cpu <ms> shown <w>x<h> final <w>x<h>" for the first full paint of the window, once
// `target` (the widget that shows the window is whole) is painted, and quits. The CPU time is
// taken as the last widget of that paint starts painting, for both windows alike: what the
// window does after its first full paint, in the same turn of the event loop, is not counted.
class PaintProbe : public QObject {
public:
    PaintProbe(QWidget *window, std::function<QWidget *()> target) : window_(window), target_(std::move(target)) {}
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Show && o == window_ && !firstShown_.isValid())
            firstShown_ = window_->size();
        if (e->type() != QEvent::Paint || done_)
            return false;
        if (firstPaint_ < 0 && qobject_cast<QWidget *>(o) && static_cast<QWidget *>(o)->window() == window_)
            firstPaint_ = cpuMs();
        if (!painting_ && o == target_()) {
            painting_ = true;
            QMetaObject::invokeMethod(qApp, [this] {
                done_ = true;
                std::printf("cpu %.2f shown %dx%d final %dx%d first %.2f\n", lastPaint_, firstShown_.width(),
                            firstShown_.height(), window_->width(), window_->height(), firstPaint_);
                std::fflush(stdout);
                QCoreApplication::exit(0);
            }, Qt::QueuedConnection);
        }
        if (painting_ && qobject_cast<QWidget *>(o) && static_cast<QWidget *>(o)->window() == window_)
            lastPaint_ = cpuMs();
        return false;
    }

private:
    QWidget *window_;
    std::function<QWidget *()> target_;
    QSize firstShown_;
    bool painting_ = false, done_ = false;
    double lastPaint_ = 0;
    double firstPaint_ = -1; // the window's first paint of any kind (the splash)
};

class BareWindow : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), Qt::white); }
};

int childMain(int argc, char **argv)
{
    const bool form = qstrcmp(argv[1], "form") == 0;
    QApplication app(argc, argv);
    if (!form) {
        BareWindow w;
        w.resize(QByteArray(argv[2]).toInt(), QByteArray(argv[3]).toInt());
        PaintProbe probe(&w, [&w] { return &w; });
        app.installEventFilter(&probe);
        w.show();
        return app.exec();
    }
    // As the program starts: Qt's Chinese texts, then the window.
    QTranslator qtChinese;
    if (qtChinese.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtChinese);
    const double atApp = cpuMs();
    qjb::Form1 w;
    const double atForm = cpuMs();
    w.更新检查 = [](QWidget *) { return false; };
    // Where the time went, for QJB_BENCH_PHASES=1.
    if (qEnvironmentVariableIsSet("QJB_BENCH_PHASES")) {
        std::fprintf(stderr, "application %.1f, window made %.1f\n", atApp, atForm);
        QObject::connect(&w, &qjb::Form1::startedUp, [] { std::fprintf(stderr, "started up %.1f\n", cpuMs()); });
        QTimer::singleShot(0, [] { std::fprintf(stderr, "first loop turn %.1f\n", cpuMs()); });
        QObject::connect(&w.Timer3, &QTimer::timeout, [] { std::fprintf(stderr, "start-up timer %.1f\n", cpuMs()); });
    }
    PaintProbe probe(&w, [&w]() -> QWidget * { return w.started() ? w.Picture1 : nullptr; });
    app.installEventFilter(&probe);
    w.show();
    return app.exec();
}

struct Sample {
    double cpu = -1, first = -1;
    QSize shown, final_;
};

Sample runChild(const QStringList &args, const QString &appDir)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QJB_APPDIR"), appDir);
    p.setProcessEnvironment(env);
    p.start(QCoreApplication::applicationFilePath(), args);
    Sample s;
    if (!p.waitForFinished(300000))
        return s;
    const QList<QByteArray> f = p.readAllStandardOutput().trimmed().split(' ');
    if (f.size() != 8 || f[0] != "cpu")
        return s;
    auto size = [](const QByteArray &t) {
        const QList<QByteArray> wh = t.split('x');
        return QSize(wh.value(0).toInt(), wh.value(1).toInt());
    };
    s.cpu = f[1].toDouble();
    s.shown = size(f[3]);
    s.final_ = size(f[5]);
    s.first = f[7].toDouble();
    return s;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && (qstrcmp(argv[1], "form") == 0 || qstrcmp(argv[1], "bare") == 0))
        return childMain(argc, argv);

    QApplication app(argc, argv);
    int runs = 7;
    std::vector<int> sizes;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (qstrcmp(argv[i], "--runs") == 0)
            runs = std::max(1, atoi(argv[i + 1]));
        else if (qstrcmp(argv[i], "--cards") == 0)
            sizes.push_back(atoi(argv[i + 1]));
    }
    if (sizes.empty())
        sizes = {0, 100000, 1000000};
    qjb::ConsoleUserInterface console;
    qjb::setUserInterface(&console);

    std::printf("%-9s %9s %11s %7s %11s %7s  %s\n", "cards", "bare ms", "full paint", "ratio", "first paint",
                "ratio", "first shown / final size");
    for (const int cards : sizes) {
        winbench::cachedDatabase(cards);
        std::vector<double> bare, form, first;
        QSize shown, final_;
        bool resized = false;
        for (int r = 0; r < runs; ++r) {
            // A fresh copy each time: a start stores the window's size when it closes.
            QTemporaryDir dir;
            winbench::prepareDataFolder(dir.path(), cards);
            const Sample f = runChild({QStringLiteral("form")}, dir.path());
            if (f.cpu < 0)
                winbench::die(QStringLiteral("the window did not start"));
            shown = f.shown;
            final_ = f.final_;
            resized = resized || f.shown != f.final_;
            const Sample b = runChild({QStringLiteral("bare"), QString::number(f.final_.width()),
                                       QString::number(f.final_.height())},
                                      dir.path());
            if (b.cpu < 0)
                winbench::die(QStringLiteral("the bare window did not start"));
            form.push_back(f.cpu);
            first.push_back(f.first);
            bare.push_back(b.cpu);
        }
        const double b = median(bare), f = median(form), p = median(first);
        std::printf("%-9d %9.1f %11.1f %7.2f %11.1f %7.2f  %dx%d / %dx%d%s\n", cards, b, f, b > 0 ? f / b : 0, p,
                    b > 0 ? p / b : 0, shown.width(), shown.height(), final_.width(), final_.height(),
                    resized ? "  (resized after showing)" : "");
        std::fflush(stdout);
    }
    std::printf("CPU ms, medians of %d starts each. full paint: the working window (start-up over); first paint: the\n"
                "window's first paint (the splash). Target: ratio <= 1.3 at every size, shown once at the final size\n",
                runs);
    qjb::setUserInterface(nullptr);
    return 0;
}

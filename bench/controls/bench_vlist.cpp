// A list of 10,000 entries: one full redraw, and one hover move with the redraw it causes.

#include "controls/graphics.h"
#include "controls/vlist.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <memory>

namespace
{

// Loads the control images and then builds a 400×600 list of 10,000 entries. The icon numbers are
// 2 + i % 178, so i = 0 gives 2, i = 177 gives 179 and i = 178 gives 2 again. The list is
// refreshed and entry 5000 is selected.
std::unique_ptr<qjb::VList> makeList(int style)
{
    qjb::initControlImages();
    auto list = std::make_unique<qjb::VList>();
    list->头像(QPixmap(QStringLiteral(":/images/icons.png")));
    list->样式(style);
    list->resize(400, 600);
    for (int i = 0; i < 10000; ++i)
        list->AddItem(QStringLiteral("文件名称%1").arg(i), 2 + i % 178);
    list->刷新();
    list->ListIndex(5000);
    return list;
}

// The painter is local, so painting is finished when the function returns, before the caller reads
// the image bits.
void redraw(qjb::VList &list, QImage &target)
{
    QPainter p(&target);
    list.render(&p);
}

void BM_FullRedraw(benchmark::State &state)
{
    auto list = makeList(int(state.range(0)));
    QImage target(list->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        redraw(*list, target);
        benchmark::DoNotOptimize(target.constBits());
    }
}

// The move goes through sendEvent, so it is handled synchronously before the redraw that follows.
void BM_HoverMove(benchmark::State &state)
{
    auto list = makeList(int(state.range(0)));
    QImage target(list->size(), QImage::Format_ARGB32_Premultiplied);
    int k = 0;
    for (auto _ : state) {
        // Alternate between two units so that every move changes the hot item.
        const QPointF at = (k++ & 1) ? QPointF(40, 60) : QPointF(120, 130);
        QMouseEvent e(QEvent::MouseMove, at, list->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(list.get(), &e);
        redraw(*list, target);
        benchmark::DoNotOptimize(target.constBits());
    }
}

} // namespace

// Both benchmarks run once with style 1 and once with style 0, the value passed to 样式.
BENCHMARK(BM_FullRedraw)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HoverMove)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// From the double-click on a folder of 10,000 entries to the list painted, on a database of
// 100,000 cards; and a search over all of them. Run: bench/bench_listing (offscreen works).

#include "content/content_area.h"
#include "content/content_host.h"
#include "controls/vlist.h"
#include "mainwin/resource_area.h"
#include "mainwin/folder_locks.h"
#include "mainwin/search.h"
#include "mainwin/window_state.h"
#include "engine/dao_database.h"
#include "engine/engine.h"
#include "store/template_db.h"
#include "engine/transaction.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

const QString kPassword = QStringLiteral("q]舟7桦岭雁R花草树木");
constexpr int kCards = 100000, kBigFolder = 10000, kFolders = 100;

// Host forwards the path, search text and list-entry calls to the ResourceArea in area, while the
// page and scroll calls do nothing and shownPage reports -1; area must be set before any of these
// calls.
class Host : public ContentHost {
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
    // Null until World's constructor assigns it, which happens after the ResourceArea exists.
    ResourceArea *area = nullptr;
};

// World fills the database first and only then builds the widgets, so the area finds every row
// once it is shown.
struct World {
    QTemporaryDir dir;
    WindowState state;
    Host host;
    std::unique_ptr<QWidget> window;
    ContentArea *content = nullptr;
    ResourceArea *area = nullptr;

    World()
    {
        const QString path = dir.filePath(QStringLiteral("通讯数据.TX5"));
        store::createTemplate(path, kPassword, nullptr);
        DAO数据库::打开数据库(path, kPassword);
        dao::Database &db = DAO数据库::db();
        dao::Transaction t(db);
        const QDateTime base = dao::nowLocal().addDays(-1);
        const QString folderSql =
            QStringLiteral("insert into 晴笺簿 (目录ID,名称,图标,删除,修改日期) values (0,?,0,False,?)");
        const QString cardSql =
            QStringLiteral("insert into 晴笺簿 (目录ID,名称,内容,图标,删除,修改日期) values (?,?,?,2,False,?)");
        for (int f = 1; f <= kFolders; ++f)
            db.Execute(folderSql, {QStringLiteral("文件夹%1").arg(f), base});
        // Folders 1..100 have IDs 1..100; folder 1 is the big one.
        for (int i = 0; i < kCards; ++i) {
            // The first 10,000 cards go to folder 1. The rest spread over folders 2..100: i=10000
            // gives 2 + 10000 % 99 = 3, and i=10097 gives 100.
            const int folder = i < kBigFolder ? 1 : 2 + i % (kFolders - 1);
            // Each card's modification date is base plus i milliseconds, so no two cards share a
            // date.
            db.Execute(cardSql, {folder, QStringLiteral("名片%1").arg(i),
                                 QStringLiteral("电话:%1\r\n地址：北京市海淀区%2号").arg(13900000000LL + i).arg(i),
                                 base.addMSecs(i)});
        }
        // All 100,100 inserts sit in one transaction and are committed once.
        t.commit();

        window = std::make_unique<QWidget>();
        window->resize(640, 420);
        content = new ContentArea(&host, window.get());
        content->setGeometry(0, 0, 640, 420);
        area = new ResourceArea(content, state, content, window.get());
        // ContentArea received &host before the area existed, so this link must be made before any
        // Host call.
        host.area = area;
        area->place(640, 420);
        window->show();
    }
};

World &world()
{
    // The function-local static builds the world once, on first use, and both benchmarks share it;
    // this needs the QApplication made in main.
    static World w;
    return w;
}

void BM_OpenBigFolder(benchmark::State &st)
{
    World &w = world();
    for (auto _ : st) {
        // The untimed setup returns to the top folder, reloads its list and selects folder 1's
        // row, so each timed round starts from the same state.
        st.PauseTiming();
        w.state.setCurrentFolder(0);
        w.area->加载文件表(0);
        // This is the row of folder ID 1 in the list's item ids.
        const int big = w.state.ItemIds.indexOf(1);
        w.area->VList1->ListIndex(big);
        st.ResumeTiming();
        // Only the double-click and the repaint are timed.
        w.area->双击();
        w.area->VList1->repaint();
        benchmark::DoNotOptimize(w.area->VList1->ListCount());
    }
    // After the last round, the list should hold the big folder's entries.
    st.counters["entries"] = double(w.area->VList1->ListCount());
}

void BM_SearchAll(benchmark::State &st)
{
    world();
    for (auto _ : st)
        benchmark::DoNotOptimize(搜索记录(QStringLiteral("名片9999"), st.range(0) != 0, std::nullopt, FolderLocks{}).size());
}

BENCHMARK(BM_OpenBigFolder)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_SearchAll)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // QApplication has to exist before any benchmark runs, because World creates widgets.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

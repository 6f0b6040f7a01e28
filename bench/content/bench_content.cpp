// The content area on a records database: a full redraw of 30 rows of 10 labelled fields,
// opening and painting a card, and storing one edited line against the store's own write.

#include "content/content_area.h"
#include "content/content_host.h"
#include "content/field_types.h"
#include "engine/dao_database.h"
#include "store/record_ops.h"
#include "store/template_db.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace
{

// A ContentHost whose getters return an empty string, false or -1 and whose setters do nothing, so
// the content area can run with no window around it.
class NoHost : public ContentHost
{
  public:
    QString pathText() const override { return {}; }
    void setPathText(const QString &) override {}
    QString searchText() const override { return {}; }
    void setListEntryText(int, const QString &) override {}
    bool hasListEntryWithText(const QString &) const override { return false; }
    bool selectListEntryWithText(const QString &) override { return false; }
    int shownPage() const override { return -1; }
    void scrollHelpPage(int) override {}
    void scrollResourceList(int) override {}
};

// 30 visible rows: H = 103 + 20 * 30.
constexpr int kW = 1400, kH = 703;

// Creates a template database in a temporary directory and opens it. Stores two cards of identical
// shape and leaves the area open and shown on the first card, so that every benchmark starts from
// the same state.
struct Fixture {
    Fixture()
    {
        // The database file lives inside `dir`, so it goes away when the fixture is destroyed.
        const QString path = dir.filePath(QStringLiteral("通讯数据.TX5"));
        const QString password = QStringLiteral("q]舟7桦岭雁R花草树木");
        store::createTemplate(path, password);
        DAO数据库::打开数据库(path, password);
        QStringList lines;
        const QStringList labels = {QStringLiteral("电话:"),  QStringLiteral("手机:"), QStringLiteral("QQ:"),
                                    QStringLiteral("邮件:"),  QStringLiteral("网址:"), QStringLiteral("地址："),
                                    QStringLiteral("邮编："), QStringLiteral("传真:"), QStringLiteral("文件:"),
                                    QStringLiteral("著者：")};
        // Each of the 30 rows holds 10 label+number fields joined by spaces, and the rows are
        // joined by CRLF. The number is 10000 + i * 10 + f, so row 0 runs from 10000 to 10009 and
        // row 29 from 10290 to 10299. Every number has five digits.
        for (int i = 0; i < 30; ++i) {
            QStringList fields;
            for (int f = 0; f < 10; ++f)
                fields << labels[f] + QString::number(10000 + i * 10 + f);
            lines << fields.join(u' ');
        }
        content = lines.join(QStringLiteral("\r\n"));
        // `id` keeps the value returned by 新建文件记录. The 更新文件 call then passes an empty QString and
        // -1 alongside the built content.
        id = 新建文件记录(0, QStringLiteral("名片"), 2, QStringLiteral("x"));
        更新文件(id, QString(), -1, content);
        // A second card of the same size, so that every opening paints 30 full rows.
        other = 新建文件记录(0, QStringLiteral("另一张"), 2, QStringLiteral("y"));
        // Replacing every '1' with '2' keeps each field's length and the line and field counts
        // unchanged. Only the text differs.
        更新文件(other, QString(), -1, QString(content).replace(u'1', u'2'));
        // The area gets a pointer to `host`. `host` is declared before `area`, so it outlives it.
        area = std::make_unique<ContentArea>(&host);
        area->setFieldTypes(content::读取项表());
        area->resize(kW, kH);
        // Opening and showing once here means the benchmarks' first iteration already finds card
        // `id` open.
        area->打开内容(id);
        area->显示();
    }
    // The area is released explicitly while the database it was opened on is still open. The
    // database is then closed before the members, `dir` included, are destroyed.
    ~Fixture()
    {
        area.reset();
        DAO数据库::关闭数据库();
    }

    QTemporaryDir dir;
    NoHost host;
    QString content;
    int id = 0, other = 0;
    std::unique_ptr<ContentArea> area;
};

// Each iteration calls 显示 and then paints the whole area into one reused image. The QPainter is
// ended before the bits are touched.
void BM_FullRedraw(benchmark::State &state)
{
    Fixture f;
    QImage target(kW, kH, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        f.area->显示();
        QPainter p(&target);
        f.area->paintArea(p);
        p.end();
        benchmark::DoNotOptimize(target.constBits());
    }
    // Read once after the loop, so the hit_areas counter reflects the last paint only.
    state.counters["hit_areas"] = f.area->HitAreas().size();
}

// Alternates between the two cards, calling 保存 before each open. `flip` starts false, so the first
// iteration reopens the card that is already open.
void BM_OpenAndPaint(benchmark::State &state)
{
    Fixture f;
    QImage target(kW, kH, QImage::Format_ARGB32_Premultiplied);
    bool flip = false;
    for (auto _ : state) {
        f.area->保存();
        f.area->打开内容(flip ? f.other : f.id);
        f.area->显示();
        QPainter p(&target);
        f.area->paintArea(p);
        p.end();
        flip = !flip;
        benchmark::DoNotOptimize(target.constBits());
    }
}

// The store's own write of the whole card, for comparison.
void BM_StoreWrite(benchmark::State &state)
{
    // Each copy gets a new first character, cycling through 'a' to 'z'. With n = 0 it is 'a', with
    // 25 it is 'z', and with 26 it is 'a' again, so consecutive writes always differ.
    Fixture f;
    int n = 0;
    for (auto _ : state) {
        QString c = f.content;
        c[0] = QChar(u'a' + (n++ % 26));
        benchmark::DoNotOptimize(更新文件(f.id, QString(), -1, c));
    }
}

// One line edited in the box and committed: compare, join, store, redraw state.
void BM_StoreEditedLine(benchmark::State &state)
{
    Fixture f;
    const QString line = f.area->CardLines()[5];
    int n = 0;
    for (auto _ : state) {
        // Filling the edit box, setting the tag and showing the box are left out of the timing;
        // only 保存 is measured. Appending n, as in line+"0" and then line+"1", makes every
        // committed text differ from the last.
        state.PauseTiming();
        f.area->Text->setText(line + QString::number(n++));
        // The tag "5" matches the index of the line taken above.
        f.area->TextTag = QStringLiteral("5");
        f.area->Text->show();
        state.ResumeTiming();
        f.area->保存();
    }
}

} // namespace

// Each benchmark runs five repetitions and reports only the aggregates, in microseconds.
BENCHMARK(BM_FullRedraw)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_OpenAndPaint)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_StoreWrite)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_StoreEditedLine)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

int main(int argc, char **argv)
{
    // The platform is forced to offscreen only when the variable is unset or empty, and this must
    // happen before QApplication is constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

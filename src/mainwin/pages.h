#pragma once
// The page buttons along the top and the four pages that cover the content area.

#include <QLabel>
#include <QObject>
#include <QVector>
#include <QWidget>

#include <array>

class ContentArea;

namespace qjb {

class Command;
class VScroll;

// One page: painted with the content area's skin, shifted up to the page's top.
class PagePanel : public QWidget {
    Q_OBJECT
public:
    explicit PagePanel(QWidget *parent);
    // Picture1's size and the skin pieces this panel paints.
    void frame(int W, int H, const QVector<int> &pieces);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    int W_ = 0, H_ = 0;
    QVector<int> pieces_;
};

class PageArea : public QObject {
    Q_OBJECT
public:
    static constexpr int kTop = 55;       // pages start below the top band
    static constexpr int kButtonsLeft = 60;
    static constexpr int kButtonTop = 3;
    static constexpr int kButtonWidth = 38;
    static constexpr int kButtonHeight = 22;
    static constexpr int kButtonStep = 40;

    explicit PageArea(ContentArea *picture1);

    // The page buttons, left to right: 主页, 设置, 修改, 任务, 帮助.
    Command *Command1, *Command9, *Command5, *Command6, *Command4;
    std::array<PagePanel *, 5> Picture2{}; // 0..3 pages, 4 the header strip of page 1
    VScroll *VScroll2 = nullptr;
    std::array<QLabel *, 11> Label3{};
    QLabel *helpTitle = nullptr;
    QLabel *Label1_10 = nullptr; // the help text

    // The settings and tasks pages' own contents fill pages 0 and 2.
    void setPageContent(int page, QWidget *content);
    QWidget *pageContent(int page) const;

    int shownPage() const;
    void hidePages();
    // A page button: leave text mode through its save button, then show the page.
    void openPage(int page);
    // Places page p over the content area and frames it.
    void 页面更新(int page);
    // The window changed size: the shown page follows.
    void relayout();
    // One wheel notch on the help page: -1 up, +1 down.
    void scrollHelp(int delta);

signals:
    // 主页 with no page shown.
    void homeRequested();
    void pageShown(int page);

private:
    void buildModifyHelp(QWidget *page);
    void buildHelp(QWidget *page);
    void placeCaptions();
    void fitContent(int page);

    ContentArea *picture1_;
    std::array<QWidget *, 4> contents_{};
};

} // namespace qjb

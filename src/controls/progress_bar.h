#pragma once
// A framed bar with a percentage caption (the password prompt's lockout).

#include <QImage>
#include <QRect>
#include <QString>
#include <QWidget>

#include <optional>

namespace qjb
{

// The number as the format "#.0" writes it: no leading zero, one decimal ("45.0", ".0", ".5").
QString formatHashDot0(double x);

// What the bar shows for a value: the caption and the fill width in twips. Nothing when the
// minimum equals the maximum.
struct ProgressShown {
    QString caption;
    int fillTwips = 0;
};
std::optional<ProgressShown> progressShown(int minimum, int maximum, int value, int fullTwips);

// Positions in twips inside a control of the given size (15 twips to the pixel).
struct ProgressBarLayout {
    QRect frame, trough, fill, caption;
    QLine lines[4];
    int fullTwips = 0;
};
ProgressBarLayout progressBarLayout(int widthTwips, int heightTwips);

class ProgressBar : public QWidget
{
    Q_OBJECT
  public:
    explicit ProgressBar(QWidget *parent = nullptr);

    void 显示();
    QString 标题() const { return m_title; }
    void set标题(const QString &title);
    int 最小值() const { return m_min; }
    void set最小值(int v) { m_min = v; }
    int 最大值() const { return m_max; }
    void set最大值(int v) { m_max = v; }
    int 值() const { return m_value; }
    void set值(int v);
    void 绘进度();

    QString captionText() const { return m_caption; }
    int fillTwips() const { return m_fillTwips; }
    int fullTwips() const { return m_layout.fullTwips; }

  protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

  private:
    QString m_title;
    int m_min = 0, m_max = 100, m_value = 100;
    QString m_caption = QStringLiteral("已完成：");
    int m_fillTwips = 0;
    ProgressBarLayout m_layout;
    QImage m_fill;
};

using 进度条 = ProgressBar;

} // namespace qjb

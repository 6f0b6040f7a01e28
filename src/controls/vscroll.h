#pragma once
// The program's own vertical scroll bar, drawn from a sprite so that it matches the rest
// of the interface. Rules live in VScrollState; this widget paints and feeds it input.

#include "controls/vscroll_model.h"

#include <QPixmap>
#include <QTimer>
#include <QWidget>

namespace qjb
{

class VScroll : public QWidget
{
    Q_OBJECT
  public:
    explicit VScroll(QWidget *parent = nullptr);

    // Properties: read with no argument, write with one.
    int Min() const { return state_.Min(); }
    void Min(int v) { state_.setMin(v); }
    int Max() const { return state_.Max(); }
    void Max(int v) { state_.setMax(v); }
    int Value() const { return state_.Value(); }
    void Value(int v) { state_.setValue(v); }
    int 滚动条大改() const { return state_.largeChange(); }
    void 滚动条大改(int v) { state_.setLargeChange(v); }
    int LargeChange() const { return state_.largeChange(); }
    void LargeChange(int v) { state_.setLargeChange(v); }
    int 滚动条小改() const { return state_.smallChange(); }
    void 滚动条小改(int v) { state_.setSmallChange(v); }
    bool Enabled() const { return state_.Enabled(); }
    void Enabled(bool on) { state_.setEnabled(on); }

    // A hidden widget gets its resize event only when shown; the rules follow the size now.
    VScrollState &state()
    {
        syncHeight();
        return state_;
    }
    const VScrollState &state() const { return state_; }
    // The auto-repeat timer, open to tests that check its timing.
    const QTimer &repeatTimer() const { return repeat_; }

    QSize sizeHint() const override { return QSize(17, 100); }

  signals:
    void Change();

  protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

  private:
    void pressAt(const QPoint &pos);
    void syncHeight();

    VScrollState state_;
    QTimer repeat_;
    QPixmap sprite_;
    QPixmap sprite2x_; // the same sprite drawn at twice the size, every place doubled
};

} // namespace qjb

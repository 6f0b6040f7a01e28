#pragma once
// The busy strip along the bottom of the main window (Picture3 with Timer2).

#include <QTimer>
#include <QWidget>

namespace qjb {

class BusyStrip : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 32;

    explicit BusyStrip(QWidget *window);

    QTimer Timer2;
    QString Tag; // the turning mark's number
    QString text() const { return text_; }
    void tick();

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString text_;
};

} // namespace qjb

#pragma once
// The animated emblem at the top left of the drawing area (Image1 with Timer1).

#include <QPixmap>
#include <QTimer>
#include <QWidget>

namespace qjb {

class Emblem : public QWidget {
    Q_OBJECT
public:
    explicit Emblem(QWidget *picture1);

    QTimer Timer1;
    QString Tag; // frame and phase, see emblem_cycle.h
    // The frame on screen; a pause leaves the last one there.
    int shownFrame() const { return shown_; }
    void tick();

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QPixmap Image1;
    QPixmap Image2; // the same sheet drawn at twice the size, read when first needed
    bool triedImage2_ = false;
    int shown_ = -1;
};

} // namespace qjb

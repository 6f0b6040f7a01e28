#pragma once
// Gives the keyboard back to the widget that had it once busy work or a dialog is over.
// Disabling the widget with the focus clears it, and a window activated again while its focus
// was cleared hands it to the first widget of its tab chain (the search box, not the list); so
// the widget that had it is noted before and set again after, by FocusKeeper, on every path.

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace qjb {

class FocusKeeper {
public:
    // Notes the focus of `near`'s window (the active window when null). The window's own focus
    // widget is noted, so a window that a dialog has just left inactive still counts.
    explicit FocusKeeper(QWidget *near = nullptr);
    ~FocusKeeper() { restore(); }
    FocusKeeper(const FocusKeeper &) = delete;
    FocusKeeper &operator=(const FocusKeeper &) = delete;

    // Gives the focus back now, when its widget is still there, shown and enabled.
    void restore();
    // Nothing to give back any more.
    void release() { widget_.clear(); }
    QWidget *widget() const { return widget_; }

private:
    QPointer<QWidget> widget_;
};

// Installed on the application: every modal window (message boxes, prompts, file and print
// dialogs, the progress window) keeps the focus of the window it opens over while it is shown
// and gives it back when it closes, whoever opened it.
class DialogFocus : public QObject {
    Q_OBJECT
public:
    explicit DialogFocus(QObject *parent = nullptr) : QObject(parent) {}
    ~DialogFocus() override;

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void closed(QObject *dialog);

    QHash<QObject *, FocusKeeper *> open_;
};

} // namespace qjb

#pragma once
// The icon chooser: offers icons 2 to 179 of the resource list's strip and puts the chosen one on the
// list's current entry. Storing it is the caller's business (chosenIcon or the signal).

#include <QDialog>
#include <QPoint>
#include <QTimer>

#ifndef Q_MOC_RUN
#define QJB_FORM4_CHOSEN 图标选定
#endif

namespace qjb
{

class VList;

class Form4 : public QDialog
{
    Q_OBJECT
  public:
    // keepOnTop: the main window's keep-on-top button is on.
    Form4(VList *resourceList, bool keepOnTop, QWidget *owner = nullptr);

    // Shows the chooser modally; the icon put on the entry, or -1 when none was chosen.
    static int 选择图标(VList *resourceList, bool keepOnTop, QWidget *owner = nullptr);

    VList *VList1() const { return m_list; }
    int chosenIcon() const { return m_chosen; }

  signals:
    // The entry in row `row` of the resource list now shows icon `icon`.
    void QJB_FORM4_CHOSEN(int row, int icon);

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void start();
    void choose();

    VList *m_resource;
    VList *m_list;
    QTimer m_timer1;
    QPoint m_lastDoubleClick{-1, -1};
    int m_chosen = -1;
};

} // namespace qjb

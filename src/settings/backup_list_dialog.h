#pragma once
// The list of backups to restore from: date and time, size, and how many folders and cards
// each holds. The chosen row, or -1 when the user cancelled.

#include "store/backup.h"

#include <QDialog>

class QListWidget;
class QPushButton;

class BackupListDialog : public QDialog
{
    Q_OBJECT
  public:
    BackupListDialog(const QList<backup::Entry> &entries, QWidget *parent);

    // One row's text.
    static QString rowText(const backup::Entry &e);
    int chosen() const;

    QListWidget *list;
    QPushButton *restoreButton, *cancelButton;
};

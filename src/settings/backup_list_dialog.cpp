/*
 * Shows one list row per backup entry, built by rowText, and reports which row the user chose. The
 * Restore button and a double-click on a row both accept the dialog, and Cancel rejects it. After
 * the dialog closes, chosen reads the answer from result() and the list's current row, so the list
 * must still hold the same rows when it is called.
 */
#include "settings/backup_list_dialog.h"

#include "controls/fonts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

BackupListDialog::BackupListDialog(const QList<backup::Entry> &entries, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("从备份恢复"));
    setFont(qjb::宋体(9));
    auto *layout = new QVBoxLayout(this);
    auto *intro = new QLabel(QStringLiteral("选定一份备份。恢复前，当前的数据会先备份一份。"), this);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    list = new QListWidget(this);
    for (const backup::Entry &e : entries)
        list->addItem(rowText(e));
    // The newest-listed entry is preselected so that Restore works at once; with no entries
    // nothing is selected and Restore is disabled below, so an empty dialog can only be cancelled.
    list->setCurrentRow(entries.isEmpty() ? -1 : 0);
    list->setMinimumSize(360, 160);
    layout->addWidget(list);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    restoreButton = new QPushButton(QStringLiteral("恢复"), this);
    cancelButton = new QPushButton(QStringLiteral("取消"), this);
    restoreButton->setEnabled(!entries.isEmpty());
    buttons->addWidget(restoreButton);
    buttons->addWidget(cancelButton);
    layout->addLayout(buttons);
    connect(restoreButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(list, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
}

QString BackupListDialog::rowText(const backup::Entry &e)
{
    const QString size =
        QLocale(QLocale::Chinese, QLocale::China).formattedDataSize(e.size, 1, QLocale::DataSizeTraditionalFormat);
    const QString counts = e.cards < 0 ? QStringLiteral("无法读取")
                                       : QStringLiteral("文件夹 %1 个，文件 %2 个").arg(e.folders).arg(e.cards);
    // The three parts are separated by four blanks: time, then size in traditional units with one
    // decimal, then the counts. An entry whose cards is negative shows 无法读取 in place of its folder
    // and file counts.
    return QStringLiteral("%1    %2    %3").arg(e.when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), size, counts);
}

int BackupListDialog::chosen() const
{
    // A cancelled or closed dialog gives -1 whatever row is current; an accepted one gives the
    // current row.
    return result() == QDialog::Accepted ? list->currentRow() : -1;
}

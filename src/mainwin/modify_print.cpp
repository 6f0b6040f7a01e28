// 打印 of the modify menu: the selected card, or a folder's cards, to a printer or a PDF file.

#include "content/field_types.h"
#include "mainwin/card_printer.h"
#include "mainwin/modify_menu.h"
#include "mainwin/print_cards.h"
#include "mainwin/resource_area.h"
#include "mainwin/window_state.h"
#include "platform/ui.h"
#include "engine/engine.h"

#include <QApplication>
#include <QPrintDialog>
#include <QPrinter>

std::optional<ListEntry> ModifyMenu::selectedToHandOut()
{
    const QList<ListEntry> entry = selected();
    if (entry.isEmpty())
        return std::nullopt;
    const ListEntry &e = entry.front();
    // A folder hands out what it holds: its own lock is asked too.
    if (!area_.state().locks.open(e.id, e.isFolder() ? FolderLocks::Reach::Contents : FolderLocks::Reach::Entry))
        return std::nullopt;
    // An edit still open is part of the card.
    area_.saveCard();
    return e;
}

void ModifyMenu::print()
{
    const std::optional<ListEntry> entry = selectedToHandOut();
    if (!entry)
        return;
    const ListEntry &e = *entry;
    QVector<content::PrintCard> cards;
    try {
        cards = cardsToPrint(e.id);
    } catch (const dao::EngineError &err) {
        showStoreError(QStringLiteral("读取要打印的卡片"), err);
        return;
    }
    if (cards.isEmpty()) {
        qjb::MsgBox(QStringLiteral("“") + e.name + QStringLiteral("”里没有可以打印的卡片。"));
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(e.name);
    // The dialog is the user's: the wait cursor is not.
    QApplication::restoreOverrideCursor();
    bool chosen = false;
    if (choosePrinter) {
        chosen = choosePrinter(printer);
    } else {
        QPrintDialog dialog(&printer, window_);
        dialog.setWindowTitle(QStringLiteral("打印"));
        chosen = dialog.exec() == QDialog::Accepted;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Cancelled: nothing is printed and nothing needs saying.
    if (!chosen)
        return;
    if (printCards(printer, cards, content::读取项表()) == 0)
        qjb::MsgBox(QStringLiteral("打印未能开始，请检查打印机或输出文件。"), qjb::vbExclamation);
}

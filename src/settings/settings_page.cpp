/*
 * Builds the settings page from widgets at fixed positions: colour swatches, the field-type list
 * with its software box, the pinyin checkbox, and a sync menu. Each edit first checks
 * mayChangeData, writes through the store functions, updates the page's own copy types_, and emits
 * a signal. The window answers by handing the table back through setFieldTypes. Dialogs are
 * reached through std::function members set in the constructor rather than called directly.
 * selected() ties the list's index to types_, and selectionChanged keeps the buttons, the software
 * box and swatches 0 and 4 in step with it.
 */
#include "settings/settings_page.h"

#include "content/field_types.h"
#include "controls/command.h"
#include "controls/fonts.h"
#include "controls/inputdialog.h"
#include "controls/vlist.h"
#include "engine/dao_database.h"
#include "platform/paths.h"
#include "platform/ui.h"
#include "search/search.h"
#include "settings/default_config.h"
#include "settings/field_type_names.h"
#include "settings/sync_setting.h"
#include "store/record_ops.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QCursor>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QSortFilterProxyModel>
#include <QStandardPaths>

namespace {

QColor toColor(qint32 c)
{
    // Reverses colourValue: 197121 gives red 1, green 2, blue 3.
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

QLabel *caption(QWidget *parent, const QString &text, int x, int y)
{
    auto *l = new QLabel(text, parent);
    l->setFont(qjb::宋体(9));
    l->move(x, y);
    l->adjustSize();
    return l;
}

qjb::Command *button(QWidget *parent, const QString &text, const QRect &r, const QString &tip = QString())
{
    auto *b = new qjb::Command(parent);
    b->setCaption(text);
    b->setGeometry(r);
    if (!tip.isEmpty())
        b->setToolTip(tip);
    return b;
}

qint32 askColour(QWidget *owner)
{
    const QColor c = QColorDialog::getColor(Qt::black, owner);
    // A cancelled dialog gives -1. A chosen colour is at most 0xFFFFFF, so callers can tell the
    // two apart by sign.
    return c.isValid() ? settings::colourValue(c.red(), c.green(), c.blue()) : -1;
}

// Folders and the files the user may run. The file system model's own permission filter
// cannot say this: with Executable alone it hides every entry that is readable.
class ProgramFilter : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    bool filterAcceptsRow(int row, const QModelIndex &parent) const override
    {
        // Any other source model lets every row through.
        const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel());
        if (!files)
            return true;
        const QFileInfo info = files->fileInfo(files->index(row, 0, parent));
        // Folders stay so that the user can move through the tree; of the files, only those marked
        // executable are shown.
        return info.isDir() || (info.isFile() && info.isExecutable());
    }
};

QString askProgram(QWidget *owner)
{
    std::unique_ptr<QFileDialog> dialog = settings::programDialog(owner, qjb::appDir());
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return QString();
    const QFileInfo chosen(dialog->selectedFiles().constFirst());
    // The selection is checked again, and anything but an executable file gives an empty string,
    // which browse treats like a cancel.
    return chosen.isFile() && chosen.isExecutable() ? chosen.absoluteFilePath() : QString();
}

} // namespace

namespace settings {

std::unique_ptr<QFileDialog> programDialog(QWidget *owner, const QString &folder)
{
    auto dialog = std::make_unique<QFileDialog>(owner, QString(), folder);
    // The proxy model only takes effect in Qt's own dialog, not in the native one.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(QStringLiteral("软件 (*)"));
    // NoDot hides "." but keeps "..", so the user can still move up.
    dialog->setFilter(QDir::AllDirs | QDir::Files | QDir::NoDot);
    dialog->setProxyModel(new ProgramFilter(dialog.get()));
    return dialog;
}

Swatch::Swatch(QWidget *parent) : QFrame(parent)
{
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setCursor(Qt::PointingHandCursor);
    setAutoFillBackground(true);
    // Paints the starting colour_ so that the palette and the stored value agree from the start.
    setColour(colour_);
}

void Swatch::setColour(qint32 colour)
{
    colour_ = colour;
    QPalette p = palette();
    p.setColor(QPalette::Window, toColor(colour));
    setPalette(p);
}

void Swatch::mouseReleaseEvent(QMouseEvent *e)
{
    // The click fires only when the release lands inside the frame, so dragging off the swatch
    // cancels it. A disabled swatch never emits.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && isEnabled())
        emit clicked();
}

} // namespace settings

SettingsPage::SettingsPage(QWidget *parent) : QWidget(parent)
{
    chooseColour = [this] { return askColour(window()); };
    askName = [this](const QString &initial, const QString &title) {
        return qjb::InputDialog::InputBX(initial, title, QString(), window());
    };
    chooseProgram = [this] { return askProgram(window()); };

    Label1_0 = caption(this, QStringLiteral("设置选项"), 122, 2);
    Label1_0->setFont(qjb::黑体(18));
    Label1_0->adjustSize();
    Label1_5 = caption(this, QStringLiteral("资源区文字色："), 17, 39);
    Label1_2 = caption(this, QStringLiteral("内容区标题色："), 17, 65);
    Label1_3 = caption(this, QStringLiteral("内容区内容色："), 17, 90);
    Label1_7 = caption(this, QStringLiteral("显示色彩："), 118, 116);
    Label1_1 = caption(this, QStringLiteral("提示色彩："), 118, 136);
    Label1_6 = caption(this, QStringLiteral("用于打开项目的软件："), 116, 156);

    // Swatch indexes as swatchClicked uses them: 0 is the type's hint colour, 1 the list text, 2
    // the title, 3 the content, and 4 the type's display colour.
    const QRect swatchAt[5] = {{184, 132, 92, 18}, {112, 38, 83, 18}, {112, 62, 83, 18}, {112, 86, 83, 18},
                               {184, 112, 92, 18}};
    for (int k = 0; k < 5; ++k) {
        Label2[k] = new settings::Swatch(this);
        Label2[k]->setGeometry(swatchAt[k]);
        connect(Label2[k], &settings::Swatch::clicked, this, [this, k] { swatchClicked(k); });
    }

    VList2 = new qjb::VList(this);
    VList2->setGeometry(8, 110, 105, 188);
    VList2->底色(16777152);
    VList2->样式(1);
    VList2->BorderStyle(1);
    VList2->Font(qjb::宋体(9));
    connect(VList2, &qjb::VList::单击, this, &SettingsPage::selectionChanged);

    Text3 = new QLineEdit(this);
    Text3->setGeometry(118, 174, 199, 18);
    Text3->setFont(qjb::宋体(9));
    Text3->setReadOnly(true);
    Text3->setToolTip(QStringLiteral("双击它，打开文件。"));
    // A read-only line edit gives no click of its own, so the double-click that opens the program
    // chooser is caught here.
    Text3->installEventFilter(this);

    Command10 = button(this, QStringLiteral("默认"), {224, 198, 39, 21});
    Command7 = button(this, QStringLiteral("浏览"), {272, 198, 39, 21});
    Command11 = button(this, QStringLiteral("关闭设置"), {212, 50, 77, 23});
    Command12 = button(this, QStringLiteral("新增"), {122, 220, 37, 21},
                       QStringLiteral("新增一个扩展名（格式名），应和WIN中相同名称。"));
    Command13 = button(this, QStringLiteral("更名"), {122, 248, 37, 21},
                       QStringLiteral("更动选中的扩展名（格式名）的名称"));
    Command14 = button(this, QStringLiteral("删除"), {122, 278, 37, 21}, QStringLiteral("删除选取的扩展名"));
    Command17 = button(this, QStringLiteral("替换成默认配置"), {186, 276, 109, 23});

    Check1 = new QCheckBox(QStringLiteral("拼音查找"), this);
    Check1->setFont(qjb::宋体(9));
    Check1->setGeometry(186, 232, 110, 18);
    Check1->setChecked(true);
    Check1->setToolTip(QStringLiteral("搜索框里打拼音或首字母（如 zs），也能找到名称或姓名、公司等行里的中文（张三）。"));
    connect(Check1, &QCheckBox::clicked, this, [this](bool on) {
        // The box is set back when data may not change or when the write returns 0, so the box
        // never shows a value that was not stored.
        if (!qjb::mayChangeData() ||
            写设置(store::kPinyinSetting, on ? QStringLiteral("1") : QStringLiteral("0")) == 0)
            Check1->setChecked(!on);
    });

    PPP = new QMenu(this);
    // Each preset word is written as the selected type's software through setSoftware.
    for (const QString &word : {QStringLiteral("网页"), QStringLiteral("邮件"), QStringLiteral("文件"),
                                QStringLiteral("电话"), QStringLiteral("ＱＱ")})
        connect(PPP->addAction(word), &QAction::triggered, this, [this, word] { setSoftware(word); });

    // Sync through a folder that a file-sync program keeps the same on every machine.
    SyncButton = button(this, QStringLiteral("同步…"), {212, 80, 77, 23},
                        QStringLiteral("经一个在各台电脑间保持一致的文件夹（如 Syncthing 的共享文件夹）同步卡片。"));
    SyncMenu = new QMenu(this);
    connect(SyncMenu, &QMenu::aboutToShow, this, &SettingsPage::fillSyncMenu);
    connect(SyncButton, &qjb::Command::Click, this,
            [this] { SyncMenu->popup(SyncButton->mapToGlobal(QPoint(0, SyncButton->height()))); });
    chooseSyncFolder = [this](const QString &current) {
        // Starts in Documents when no sync folder is set yet.
        const QString start = current.isEmpty()
                                  ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                                  : current;
        return QFileDialog::getExistingDirectory(this, QStringLiteral("选择同步文件夹"), start);
    };

    // The 默认 button offers the preset software words at the cursor.
    connect(Command10, &qjb::Command::Click, this, [this] { PPP->popup(QCursor::pos()); });
    connect(Command7, &qjb::Command::Click, this, &SettingsPage::browse);
    connect(Command11, &qjb::Command::Click, this, &SettingsPage::closeRequested);
    connect(Command12, &qjb::Command::Click, this, &SettingsPage::addType);
    connect(Command13, &qjb::Command::Click, this, &SettingsPage::renameType);
    connect(Command14, &qjb::Command::Click, this, &SettingsPage::deleteType);
    connect(Command17, &qjb::Command::Click, this, &SettingsPage::resetToDefaults);

    setMinimumSize(320, 302);
    // The list is still empty here, so this disables every control that needs a selection.
    selectionChanged();
}

void SettingsPage::setColours(qint32 listColour, qint32 contentColour, qint32 titleColour)
{
    // The arguments come in the order list, content, title, while the swatches go list, title,
    // content. Mind both orders when changing either.
    Label2[1]->setColour(listColour);
    Label2[2]->setColour(titleColour);
    Label2[3]->setColour(contentColour);
    titleColour_ = titleColour;
    contentColour_ = contentColour;
}

void SettingsPage::setFieldTypes(const QVector<content::FieldType> &types)
{
    // The window hands the table back after every change: the selected type stays selected.
    fillList(types, selected());
}

void SettingsPage::startOver()
{
    // typedThisRun_ holds, case-folded, the labels the user typed in this run. Those types are
    // listed by 原名 rather than 名称.
    typedThisRun_.clear();
    fillList(types_, -1);
}

void SettingsPage::fillList(const QVector<content::FieldType> &types, int k)
{
    // The kept name is read before types_ is replaced, since k indexes the old table. The
    // selection comes back only if the same position still holds the same name; if a row before it
    // was removed, nothing stays selected.
    const QString kept = k >= 0 ? types_[k].名称 : QString();
    types_ = types;
    VList2->Clear();
    for (const content::FieldType &t : types_)
        VList2->AddItem(typedThisRun_.contains(t.原名.toCaseFolded()) ? t.原名 : t.名称, -1);
    VList2->刷新();
    if (k >= 0 && k < types_.size() && types_[k].名称 == kept)
        VList2->ListIndex(k);
    VList2->显示();
    selectionChanged();
}

int SettingsPage::selected() const
{
    const int k = VList2->ListIndex();
    // -1 unless the index is valid both in types_ and in the list, so callers may index types_
    // with any value that is not negative.
    return k >= 0 && k < types_.size() && k < VList2->ListCount() ? k : -1;
}

bool SettingsPage::eventFilter(QObject *watched, QEvent *e)
{
    // The event is consumed so that the line edit does not also act on the double-click.
    if (watched == Text3 && e->type() == QEvent::MouseButtonDblClick && Text3->isEnabled()) {
        browse();
        return true;
    }
    return QWidget::eventFilter(watched, e);
}

void SettingsPage::showEvent(QShowEvent *e)
{
    // Stored with the other settings in the file, which may have been replaced meanwhile.
    if (DAO数据库::已打开())
        Check1->setChecked(读设置(store::kPinyinSetting).trimmed() != QStringLiteral("0"));
    QWidget::showEvent(e);
}

void SettingsPage::swatchClicked(int k)
{
    if (!qjb::mayChangeData())
        return;
    const int type = selected();
    // Swatches 0 and 4 belong to a field type and need a selection; 1 to 3 are whole-program
    // settings.
    if ((k == 0 || k == 4) && type < 0)
        return;
    const qint32 c = chooseColour();
    if (c < 0)
        return;
    Label2[k]->setColour(c);
    switch (k) {
    case 1:
        写设置(QStringLiteral("目录色"), QString::number(c));
        emit listColourChanged(c);
        break;
    case 2:
    case 3:
        写设置(k == 2 ? QStringLiteral("标题色") : QStringLiteral("内容色"), QString::number(c));
        (k == 2 ? titleColour_ : contentColour_) = c;
        emit contentColoursChanged(titleColour_, contentColour_);
        break;
    case 4:
        // The type is named by the text the list shows, which for a label typed this run is its
        // 原名.
        写自定项(VList2->List(type), QString(), c, -1);
        types_[type].色彩 = c;
        emit fieldTypesChanged();
        break;
    case 0:
        写自定项(VList2->List(type), QString(), -1, c);
        types_[type].提示色 = c;
        emit fieldTypesChanged();
        break;
    }
}

void SettingsPage::selectionChanged()
{
    const int k = selected();
    const bool on = k >= 0;
    // These are the controls that act on a selected type; swatches 0 and 4 follow below.
    for (qjb::Command *b : {Command7, Command10, Command13, Command14})
        b->setEnabled(on);
    Text3->setEnabled(on);
    QPalette p = Text3->palette();
    // A disabled software box is painted in the button colour so that it reads as unavailable.
    p.setColor(QPalette::Base, on ? QApplication::palette().color(QPalette::Base)
                                  : QApplication::palette().color(QPalette::Button));
    Text3->setPalette(p);
    Label2[4]->setEnabled(on);
    Label2[0]->setEnabled(on);
    if (on) {
        Label2[4]->setColour(types_[k].色彩);
        Label2[0]->setColour(types_[k].提示色);
        Text3->setText(types_[k].软件);
    } else {
        Text3->clear();
    }
    // The last field type cannot be deleted.
    if (VList2->ListCount() == 1)
        Command14->setEnabled(false);
}

void SettingsPage::setSoftware(const QString &software)
{
    if (!qjb::mayChangeData())
        return;
    // The box shows the text even with no selection; nothing is written then.
    Text3->setText(software);
    const int k = selected();
    if (k < 0)
        return;
    types_[k].软件 = software;
    写自定项(VList2->List(k), software, -1, -1);
    emit fieldTypesChanged();
}

void SettingsPage::browse()
{
    if (!qjb::mayChangeData())
        return;
    if (selected() < 0)
        return;
    const QString path = chooseProgram();
    if (path.isEmpty())
        return;
    // The wait cursor covers the write, and restoreOverrideCursor pairs with it on this one path.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    setSoftware(settings::软件路径文本(path));
    QApplication::restoreOverrideCursor();
}

QString SettingsPage::checkedName(const QString &answer)
{
    const QString name = settings::整理名称(answer);
    if (name.isEmpty())
        return QString();
    // A label holding a backslash is refused with a message.
    if (name.contains(u'\\')) {
        qjb::MsgBox(QStringLiteral("你输入的名字有“\\”") + qjb::CRLF + name, qjb::vbCritical);
        return QString();
    }
    // Duplicates are found by exact, case-sensitive match against the shown texts. The existing
    // row is selected so that the user sees it.
    for (int i = 0; i < VList2->ListCount(); ++i) {
        if (VList2->List(i) == name) {
            qjb::MsgBox(QStringLiteral("“") + name + QStringLiteral(" ”已存在,请用其它名字"));
            VList2->ListIndex(i);
            VList2->显示();
            selectionChanged();
            return QString();
        }
    }
    return name;
}

void SettingsPage::addType()
{
    if (!qjb::mayChangeData())
        return;
    const QString name = checkedName(askName(QString(), QStringLiteral("输入名称")));
    if (name.isEmpty())
        return;
    // A new type starts with red as its display colour (255) and cyan as its hint colour
    // (16776960).
    写自定项(name, QString(), settings::colourValue(255, 0, 0), settings::colourValue(0, 255, 255));
    typedThisRun_.insert(name.toCaseFolded());
    // A label that differs from a stored one only in case finds that row: it is listed once.
    reload(-1);
    // If several labels match without regard to case, the last one stays selected.
    for (int i = 0; i < types_.size(); ++i)
        if (types_[i].原名.compare(name, Qt::CaseInsensitive) == 0)
            VList2->ListIndex(i);
    VList2->显示();
    selectionChanged();
    emit fieldTypesChanged();
}

void SettingsPage::renameType()
{
    if (!qjb::mayChangeData())
        return;
    const int k = selected();
    if (k < 0)
        return;
    const QString old = VList2->List(k);
    const QString name = checkedName(askName(old, QStringLiteral("输入文件夹的名称")));
    if (name.isEmpty())
        return;
    // The rename goes by the shown old text.
    项更名(old, name);
    typedThisRun_.insert(name.toCaseFolded());
    // The new list selects position k, not the renamed type by name.
    reload(k);
    emit fieldTypesChanged();
}

void SettingsPage::deleteType()
{
    if (!qjb::mayChangeData())
        return;
    const int k = selected();
    // At least one type must always remain, matching the disabled delete button.
    if (k < 0 || VList2->ListCount() <= 1)
        return;
    删除项(VList2->List(k));
    reload(-1);
    emit fieldTypesChanged();
}

void SettingsPage::resetToDefaults()
{
    if (!qjb::mayChangeData())
        return;
    typedThisRun_.clear();
    // -1 leaves nothing selected, since the defaults may have put rows in other places.
    fillList(settings::替换成默认配置(), -1);
    emit fieldTypesChanged();
}

void SettingsPage::reload(int select)
{
    // The table is read from storage rather than changed in types_, so that the list matches what
    // was written.
    types_ = content::读取项表();
    VList2->Clear();
    for (const content::FieldType &t : types_)
        VList2->AddItem(typedThisRun_.contains(t.原名.toCaseFolded()) ? t.原名 : t.名称, -1);
    VList2->刷新();
    // An index beyond the new table leaves nothing selected.
    if (select >= 0 && select < types_.size())
        VList2->ListIndex(select);
    VList2->显示();
    selectionChanged();
}

void SettingsPage::fillSyncMenu()
{
    SyncMenu->clear();
    const QString folder = settings::syncFolder();
    QAction *where = SyncMenu->addAction(folder.isEmpty() ? QStringLiteral("未同步")
                                                          : QStringLiteral("同步文件夹：") + folder);
    where->setEnabled(false);
    // The last sync state is shown only while a folder is set.
    if (!folder.isEmpty() && !syncState_.isEmpty())
        SyncMenu->addAction(syncState_)->setEnabled(false);
    SyncMenu->addSeparator();
    connect(SyncMenu->addAction(QStringLiteral("选择同步文件夹…")), &QAction::triggered, this,
            &SettingsPage::pickSyncFolder);
    QAction *now = SyncMenu->addAction(QStringLiteral("立即同步"));
    now->setEnabled(!folder.isEmpty());
    connect(now, &QAction::triggered, this, &SettingsPage::syncNowRequested);
    QAction *off = SyncMenu->addAction(QStringLiteral("停止同步"));
    off->setEnabled(!folder.isEmpty());
    // Stopping sync stores an empty folder.
    connect(off, &QAction::triggered, this, [this] { storeSyncFolder(QString()); });
}

void SettingsPage::pickSyncFolder()
{
    if (!qjb::mayChangeData() || !chooseSyncFolder)
        return;
    const QString picked = chooseSyncFolder(settings::syncFolder());
    if (picked.isEmpty())
        return;
    // The check below compares canonical paths, so a link or another spelling of the data folder
    // is still refused, though a folder inside it is not.
    const QFileInfo info(picked);
    // The folder must exist and be writable, or nothing is stored.
    if (!info.isDir() || !info.isWritable()) {
        qjb::MsgBox(QStringLiteral("无法写入这个文件夹，请另选一个：") + qjb::CRLF + picked, qjb::vbExclamation);
        return;
    }
    // Segments beside the database would be copied with it, and a copy must never sync as this one.
    if (QFileInfo(qjb::appDir()).canonicalFilePath() == info.canonicalFilePath()) {
        qjb::MsgBox(QStringLiteral("同步文件夹不能是数据文件夹本身，请另选一个。"), qjb::vbExclamation);
        return;
    }
    storeSyncFolder(info.absoluteFilePath());
}

void SettingsPage::storeSyncFolder(const QString &folder)
{
    // On failure nothing changes, the old state text included. On success the state is cleared
    // because it described the previous folder.
    if (!settings::setSyncFolder(folder)) {
        qjb::MsgBox(QStringLiteral("无法保存同步设置：") + qjb::appDir() + qjb::kSettingsIni, qjb::vbCritical);
        return;
    }
    syncState_.clear();
    emit syncFolderChanged(folder);
}

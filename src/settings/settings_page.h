#pragma once
// The settings page: the three display colours and the table of field types. Every change is
// stored at once; the window learns of it through the signals and updates what it shows.
// The page paints nothing of its own: the window frames it with the skin.

#include "content/card_model.h"

#include <QFrame>
#include <QSet>
#include <QVector>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class QCheckBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QMenu;

namespace qjb {
class Command;
class VList;
} // namespace qjb

namespace settings {

// The dialog of "浏览": folders and programs, starting in the given folder.
std::unique_ptr<QFileDialog> programDialog(QWidget *owner, const QString &folder);

// A framed colour field that acts as a button.
class Swatch : public QFrame {
    Q_OBJECT
public:
    explicit Swatch(QWidget *parent);
    void setColour(qint32 colour);
    qint32 colour() const { return colour_; }

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    qint32 colour_ = 0xFFFFFF;
};

} // namespace settings

class SettingsPage : public QWidget {
    Q_OBJECT
public:
    explicit SettingsPage(QWidget *parent);

    // The colours as stored: the resource list's text, the card title and the card text.
    void setColours(qint32 listColour, qint32 contentColour, qint32 titleColour);
    // The field types as loaded from 项; the list shows their labels upper-cased, except the
    // ones added or renamed on this page during this run, which show as typed.
    void setFieldTypes(const QVector<content::FieldType> &types);
    const QVector<content::FieldType> &fieldTypes() const { return types_; }
    // The database file was replaced: as at start, nothing selected and every label listed
    // upper-cased. The window then hands over the colours and the field types.
    void startOver();

    // The dialogs, replaceable so that tests can answer them. The colour as 0x00BBGGRR or -1
    // when cancelled; the text typed or empty; the chosen program's path or empty.
    std::function<qint32()> chooseColour;
    std::function<QString(const QString &initial, const QString &caption)> askName;
    std::function<QString()> chooseProgram;
    // The sync folder picked, starting at the current one; empty when cancelled.
    std::function<QString(const QString &current)> chooseSyncFolder;

    // How the last exchange with the sync folder went, shown in the sync menu.
    void setSyncState(const QString &line) { syncState_ = line; }

    // The controls, named as on the page.
    QLabel *Label1_0, *Label1_1, *Label1_2, *Label1_3, *Label1_5, *Label1_6, *Label1_7;
    std::array<settings::Swatch *, 5> Label2{};
    qjb::VList *VList2;
    QLineEdit *Text3;
    QCheckBox *Check1; // 拼音查找: letters typed in the search box also find Chinese names
    qjb::Command *Command7, *Command10, *Command11, *Command12, *Command13, *Command14, *Command17;
    QMenu *PPP;
    qjb::Command *SyncButton;
    QMenu *SyncMenu;

signals:
    void listColourChanged(qint32 colour);
    void contentColoursChanged(qint32 title, qint32 content);
    // 项 changed: the window reloads its field types, the quick-name menu and the card.
    void fieldTypesChanged();
    void closeRequested();
    // The sync folder was stored (empty: sync turned off).
    void syncFolderChanged(const QString &folder);
    void syncNowRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;
    void showEvent(QShowEvent *e) override;

private:
    void swatchClicked(int k);
    void selectionChanged();
    void setSoftware(const QString &software);
    void browse();
    void addType();
    void renameType();
    void deleteType();
    void resetToDefaults();
    // Lists the types, keeping entry k selected when it still holds the same type.
    void fillList(const QVector<content::FieldType> &types, int k);
    // Lists 项 again; labels typed in this run show as typed, the others upper-cased.
    void reload(int select);
    // The name box's answer checked against the list; empty when refused or cancelled.
    QString checkedName(const QString &answer);
    int selected() const;
    void fillSyncMenu();
    void pickSyncFolder();
    void storeSyncFolder(const QString &folder);
    QString syncState_;

    QVector<content::FieldType> types_;
    QSet<QString> typedThisRun_;
    qint32 titleColour_ = 0, contentColour_ = 0;
};

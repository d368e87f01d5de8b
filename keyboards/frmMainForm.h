#pragma once
#include "keyboards/frmBasicImageSearch.h"

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QMenu;
class TTable;

// Page 31, "Key bitmaps": the key-image library with its group tree and picture cards. Add, Change
// and Erase pop up menus for pictures and groups; selected cards are moved to a group by dragging
// them onto the tree; the supervisor may rewrite and pack the picture table.
class TKeyImageForm : public TFormBasicImage {
public:
    explicit TKeyImageForm(QWidget *owner = nullptr, const QString &databaseName = QStringLiteral("DRAVIK"));
    ~TKeyImageForm() override;

    TCommandSet AccessibleCommands() const override;
    bool GetCommandEnable(int command) const override;
    void Add() override;
    void Change() override;
    void Delete() override;
    // Whether the user may change the library (the Change command): only then are cards dragged.
    void AfterConstruction() override;
    void OpenView() override;
    // Ignored while cards are dragged over the tree.
    void OnSelectGroup(TFrameImageGroups &sender, TDbImageGroupItem *group) override;

    void AddNewPicture();
    void ChangePicture();
    void EraseSelectedImages();
    void AddNewGroup();
    void ChangeGroup();
    void EraseSelectedGroup();
    // Shrinks the pictures larger than the keyboard limits and packs KEYIMAGE.DBF, which it needs
    // for itself alone; the supervisor only.
    void PackTable();

    // Moving cards: the selected cards' pictures in record order are collected, then dropped on a
    // group of the tree (0: the root), then the drag ends.
    void StartDrag();
    QString DragText() const;
    int DraggedCount() const { return int(FDragList.size()); }
    void DropOnGroup(int groupId);
    void EndDrag();
    bool MayChange() const { return FMayChange; }
    bool Supervisor() const { return FSupervisor; }

    QMenu *AddMenu = nullptr;
    QMenu *ChangeMenu = nullptr;
    QMenu *EraseMenu = nullptr;
    QAction *ActionAddImage = nullptr, *ActionAddGroup = nullptr;
    QAction *ActionChangeImage = nullptr, *ActionChangeGroup = nullptr, *ActionPackTable = nullptr;
    QAction *ActionDeleteImages = nullptr, *ActionDeleteGroup = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct TDragged {
        int Record;
        TDbImageItem *Picture;
    };
    void RunDrag();
    void ReopenLibrary();
    // Runs one command that opens a window, never two at once.
    void RunOnce(const std::function<void()> &work);

    std::unique_ptr<TTable> FPackTable;
    std::vector<TDragged> FDragList;
    bool FMayChange = false;
    bool FSupervisor = false;
    bool FRunning = false;
};

// Rewrites the IMAGE field of every row of the key-image table whose picture is larger than the
// limits (0 in either: none is), scaled down as a loaded picture is; every other row keeps its
// bytes. The table is open; `progress` hears the number of rows passed. Raises on a failed write,
// after which the rows not reached are unchanged. Answers the number of rows rewritten.
int ShrinkOversizePictures(TTable &table, int maxWidth, int maxHeight, const std::function<void(int rows)> &progress = {});

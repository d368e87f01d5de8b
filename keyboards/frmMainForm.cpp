/*
 * Lets the user add, change, erase and regroup key images, shown as cards beside a tree of groups.
 * The commands open menus whose actions pass through RunOnce, so that a second action can not
 * start while one is running. Erasing and moving commit to the table first and bring the cards up
 * to date afterwards. A drag fills FDragList before it starts and clears it at the end; in
 * between, the event filter on the tree uses that list to recognise the drag and carry out the
 * drop. Packing closes the shared tables, works on an exclusive one of its own and then opens the
 * shared ones again.
 */
#include "keyboards/frmMainForm.h"

#include "core/DeleteDlg.h"
#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "core/ViewLayout.h"
#include "core/WaitForms.h"
#include "foundation/LanguageManager.h"
#include "keyboards/KeyImageFormat.h"
#include "keyboards/dmData.h"
#include "keyboards/frameKBGroupTree.h"
#include "keyboards/frmEditBitmap.h"
#include "keyboards/frmEditGroup.h"
#include "platform/db/Table.h"
#include "platform/db/TableChange.h"
#include "platform/os/Exception.h"

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QTreeView>

namespace KeyImageFormImpl {

constexpr int DragTextLimit = 49;

// The drag text drawn as the drag's picture.
QPixmap DragPixmap(const QString &text, const QFont &font, const QPalette &palette)
{
    const QFontMetrics metrics(font);
    // Leaves 4 pixels free at the left and right and 2 above and below the centred text.
    QPixmap pixmap(metrics.horizontalAdvance(text) + 8, metrics.height() + 4);
    pixmap.fill(palette.color(QPalette::ToolTipBase));
    QPainter painter(&pixmap);
    painter.setFont(font);
    painter.setPen(palette.color(QPalette::ToolTipText));
    painter.drawText(pixmap.rect(), Qt::AlignCenter, text);
    painter.setPen(palette.color(QPalette::Mid));
    // drawRect's outline ends one pixel beyond the rectangle's width and height. In a 60 x 20
    // pixmap the 59 x 19 rectangle puts the last lines on column 59 and row 19, just inside.
    painter.drawRect(pixmap.rect().adjusted(0, 0, -1, -1));
    return pixmap;
}

} // namespace KeyImageFormImpl

using namespace KeyImageFormImpl;

TKeyImageForm::TKeyImageForm(QWidget *owner, const QString &databaseName)
    : TFormBasicImage(owner, databaseName), FPackTable(std::make_unique<TTable>())
{
    const TDravikData *data = DravikData();
    // User ID 0 counts only while rights are in use; without the shared data nobody is a
    // supervisor. PackTable tests this flag again besides hiding its action.
    FSupervisor = data && data->HasRights() && data->CurrentUserID == 0;

    AddMenu = new QMenu(this);
    ActionAddImage = AddMenu->addAction(Translate(QStringLiteral("Add new picture")), this, [this] { AddNewPicture(); });
    AddMenu->addSeparator();
    ActionAddGroup = AddMenu->addAction(Translate(QStringLiteral("Add new group")), this, [this] { AddNewGroup(); });
    EraseMenu = new QMenu(this);
    ActionDeleteImages = EraseMenu->addAction(Translate(QStringLiteral("Erase selected images")), this, [this] { EraseSelectedImages(); });
    EraseMenu->addSeparator();
    ActionDeleteGroup = EraseMenu->addAction(Translate(QStringLiteral("Erase selected group")), this, [this] { EraseSelectedGroup(); });
    ChangeMenu = new QMenu(this);
    ActionChangeImage = ChangeMenu->addAction(Translate(QStringLiteral("Change picture")), this, [this] { ChangePicture(); });
    ChangeMenu->addSeparator();
    ActionChangeGroup = ChangeMenu->addAction(Translate(QStringLiteral("Change group")), this, [this] { ChangeGroup(); });
    ActionPackTable = ChangeMenu->addAction(Translate(QStringLiteral("Pack table")), this, [this] { PackTable(); });
    ActionPackTable->setVisible(FSupervisor);

    SetCommandEnable(CMD_SEEK, !HasErrors());
    // With errors the menus exist, but nothing is searched or connected and no event filter is
    // installed. The destructor makes the same test.
    if (HasErrors())
        return;
    Search();   // the search box is open
    // A double click does not pass through the command button, so the right to change is tested
    // here.
    connect(cxImageCardView, &QAbstractItemView::doubleClicked, this, [this] {
        if (CommandEnable(CMD_CHANGE))
            ChangePicture();
    });
    cxImageCardView->OnStartDrag = [this] { RunDrag(); };
    // Drag and drop events of a scrolling view arrive at its viewport, so the filter sits there
    // and not on the tree.
    FrameGroups->cxTreeListGroup->viewport()->installEventFilter(this);
}

TKeyImageForm::~TKeyImageForm()
{
    if (!HasErrors())
        FrameGroups->cxTreeListGroup->viewport()->removeEventFilter(this);
}

TCommandSet TKeyImageForm::AccessibleCommands() const
{
    return CommandBit(CMD_ADD) | CommandBit(CMD_CHANGE) | CommandBit(CMD_ERASE) | CommandBit(CMD_SEEK) | CommandBit(CMD_QUIT);
}

bool TKeyImageForm::GetCommandEnable(int command) const
{
    // These commands are off while an action runs, which backs up the test in RunOnce. Other
    // commands, such as quitting, are left to the base class.
    switch (command) {
    case CMD_ADD:
    case CMD_CHANGE:
    case CMD_ERASE:
    case CMD_SEEK: return !HasErrors() && !FRunning;
    default: return TFormBasicImage::GetCommandEnable(command);
    }
}

void TKeyImageForm::Add()
{
    PopupMenu(GetCommandButton(CMD_ADD), AddMenu);
}

void TKeyImageForm::Change()
{
    PopupMenu(GetCommandButton(CMD_CHANGE), ChangeMenu);
}

void TKeyImageForm::Delete()
{
    PopupMenu(GetCommandButton(CMD_ERASE), EraseMenu);
}

void TKeyImageForm::AfterConstruction()
{
    TFormBasicImage::AfterConstruction();
    if (FrameGroups)
        KeepViewLayout(*FrameGroups->cxTreeListGroup, FormName());
}

void TKeyImageForm::OpenView()
{
    // The answer is kept in FMayChange, and the drag and drop code tests that copy. A right that
    // changes later has no effect there until OpenView runs again.
    FMayChange = !HasErrors() && CommandEnable(CMD_CHANGE);
    cxImageCardView->setDragEnabled(FMayChange);
    cxImageCardView->setDragDropMode(FMayChange ? QAbstractItemView::DragOnly : QAbstractItemView::NoDragDrop);
    FrameGroups->cxTreeListGroup->setAcceptDrops(FMayChange);
}

void TKeyImageForm::OnSelectGroup(TFrameImageGroups &sender, TDbImageGroupItem *group)
{
    // Moving a drag over the tree changes its focused node. Filtering the cards then would make
    // the record numbers kept in FDragList point to other pictures.
    if (!FDragList.empty())
        return;
    TFormBasicImage::OnSelectGroup(sender, group);
}

void TKeyImageForm::RunOnce(const std::function<void()> &work)
{
    // A call that arrives while another action runs, for instance with its dialog open, is dropped
    // and not queued.
    if (FRunning || HasErrors())
        return;
    FRunning = true;
    try {
        // The flag is lowered on an exception too; otherwise the page would refuse every later
        // action.
        work();
    } catch (...) {
        FRunning = false;
        throw;
    }
    FRunning = false;
}

// --- pictures ---------------------------------------------------------------------------------

void TKeyImageForm::AddNewPicture()
{
    RunOnce([this] {
        TFormEditBitmap editor(this, PluginData());
        auto *picture = static_cast<TDbImageItem *>(editor.NewItem(FrameGroups->GetSelectedGroupId()));
        if (!picture)
            return;
        AddItemToGrid(*picture);
        // Records count from 0: with 12 cards the focus goes to record 11.
        FocusRecord(CardModel->rowCount() - 1);
    });
}

void TKeyImageForm::ChangePicture()
{
    RunOnce([this] {
        // The number is taken before the dialog opens and used again after it, so that the same
        // card is refreshed.
        const int record = FocusedRecord();
        TDbImageItem *picture = GetImageItem(record);
        if (!picture)
            return;
        TFormEditBitmap editor(this, PluginData());
        if (editor.EditItem(picture))
            SaveImageItemToCardView(record, *picture);
    });
}

void TKeyImageForm::EraseSelectedImages()
{
    RunOnce([this] {
        const QList<int> records = SelectedRecords();
        if (records.isEmpty())
            return;
        if (!ConfirmWarningDlg(Translate(QStringLiteral("Do you really want to delete selected images?"))))
            return;
        // One change: every selected picture goes, or none when one can not.
        std::vector<std::pair<int, TDbImageItem *>> erased;
        // Items and cards are touched only after the commit, so a failure leaves both as they were
        // and needs no undoing.
        try {
            TTableChange change(QStringLiteral("key images erased"));
            for (int record : records) {
                TDbImageItem *picture = GetImageItem(record);
                if (!picture)
                    continue;
                TTable *table = picture->Table();
                // A picture whose row is not found has nothing to delete in the table, but is
                // still added to the list, so its item and card go as well.
                if (table && table->Locate(QStringLiteral("ID"), {QVariant(picture->Id)}))
                    change.Delete(*table);
                erased.emplace_back(record, picture);
            }
            change.Commit();
        } catch (const Exception &error) {
            MessageBoxes::ShowError(CanNotText(QStringLiteral("delete the selected images"), error.Message()), MessageBoxes::OkButton);
            return;
        }
        cxImageCardView->setUpdatesEnabled(false);
        // From the last record back, so that the records still to go keep their numbers.
        for (auto it = erased.crbegin(); it != erased.crend(); ++it) {
            // Takes over ownership from the item list. The item is destroyed at the end of this
            // pass, after its card has been removed.
            std::unique_ptr<TDbItem> removed = it->second->RemoveSelfFromItemList();
            CardModel->Remove(it->first);
        }
        cxImageCardView->setUpdatesEnabled(true);
    });
}

// --- groups -----------------------------------------------------------------------------------

void TKeyImageForm::AddNewGroup()
{
    RunOnce([this] {
        TDbImageGroupItem *selected = FrameGroups->GetSelectedGroup();
        TFormEditGroup editor(this, PluginData());
        auto *group = static_cast<TDbImageGroupItem *>(editor.NewItem(selected ? selected->Id : 0));
        if (!group)
            return;
        try {
            // If the node can not be added, the group is taken out of the list again. The
            // ownership handed back there is dropped, so the group must not be used afterwards.
            FrameGroups->AddItemToFocusedNode(group);
        } catch (const Exception &) {
            // Its row stays; the next opening of the page shows it.
            group->RemoveSelfFromItemList();
        }
    });
}

void TKeyImageForm::ChangeGroup()
{
    RunOnce([this] {
        TDbImageGroupItem *group = FrameGroups->GetSelectedGroup();
        if (!group)
            return;
        TFormEditGroup editor(this, PluginData());
        if (!editor.EditItem(group))
            return;
        FrameGroups->SaveItemToFocusedNode(group);
        MakeFilter(false);   // the filter line and the cards show the group's name
        cxImageCardView->viewport()->update();
    });
}

void TKeyImageForm::EraseSelectedGroup()
{
    RunOnce([this] { FrameGroups->DeleteSelectedGroup(); });
}

// --- moving pictures --------------------------------------------------------------------------

void TKeyImageForm::StartDrag()
{
    FDragList.clear();
    // The record number serves to refresh the card later, the pointer to change the picture.
    // Records without an item are left out, so the list can end up empty even with a selection.
    for (int record : SelectedRecords())
        if (TDbImageItem *picture = GetImageItem(record))
            FDragList.push_back({record, picture});
}

QString TKeyImageForm::DragText() const
{
    QString text;
    for (size_t i = 0; i < FDragList.size(); ++i) {
        if (i > 0)
            text += QStringLiteral(", ");
        text += FDragList[i].Picture->Name;
        // Tested after a whole name is added, so names are not cut and the text can pass the
        // limit. With four names of 20 characters the length goes 20, 42, 64: the third passes 49,
        // and "..." stands for the fourth.
        if (text.size() > DragTextLimit) {
            if (i + 1 < FDragList.size())
                text += QStringLiteral("...");
            break;
        }
    }
    return text;
}

void TKeyImageForm::DropOnGroup(int groupId)
{
    if (FDragList.empty() || !FMayChange)
        return;
    // One change: every dropped picture moves, or none when one can not.
    std::vector<int> oldGroups;
    try {
        TTableChange change(QStringLiteral("key images moved to group %1").arg(groupId));
        for (const TDragged &dragged : FDragList) {
            // The old group is noted before anything can throw, so oldGroups covers exactly the
            // pictures already touched. If staging the third of five fails, it holds three entries
            // and the handler below restores those three.
            oldGroups.push_back(dragged.Picture->GroupId);
            // Set before staging, so that the staged row carries the new group.
            dragged.Picture->GroupId = groupId;
            dragged.Picture->StageToTable(change);
        }
        change.Commit();
    } catch (const Exception &error) {
        for (std::size_t i = 0; i < oldGroups.size(); ++i)
            FDragList[i].Picture->GroupId = oldGroups[i];
        MessageBoxes::ShowError(CanNotText(QStringLiteral("move the images"), error.Message()), MessageBoxes::OkButton);
        return;
    }
    cxImageCardView->setUpdatesEnabled(false);
    // The record numbers still hold, because OnSelectGroup does not filter the cards while
    // FDragList is filled.
    for (const TDragged &dragged : FDragList)
        SaveImageItemToCardView(dragged.Record, *dragged.Picture);
    cxImageCardView->setUpdatesEnabled(true);
}

void TKeyImageForm::EndDrag()
{
    FDragList.clear();
}

void TKeyImageForm::RunDrag()
{
    if (!FMayChange)
        return;
    StartDrag();
    if (FDragList.empty())
        return;
    const QString text = DragText();
    // The drag takes ownership of the mime data, and Qt deletes the drag object itself, so neither
    // is deleted here.
    auto *mime = new QMimeData;
    mime->setText(text);
    auto *drag = new QDrag(cxImageCardView);
    drag->setMimeData(mime);
    drag->setPixmap(DragPixmap(text, font(), palette()));
    // Blocks until the drag is over. A drop on the tree is handled by eventFilter during this
    // call, so FDragList has to stay filled until it returns. EndDrag then clears it after a
    // cancelled drag too.
    drag->exec(Qt::MoveAction);
    EndDrag();
}

bool TKeyImageForm::eventFilter(QObject *watched, QEvent *event)
{
    QTreeView *tree = FrameGroups->cxTreeListGroup;
    if (watched != tree->viewport())
        return TFormBasicImage::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter:
    // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both events.
    case QEvent::DragMove: {
        auto *drag = static_cast<QDragMoveEvent *>(event);
        // An empty list means that the drag did not start from these cards. Returning true keeps
        // the tree from handling the event on its own.
        if (FDragList.empty() || !FMayChange) {
            drag->ignore();
            return true;
        }
        // The node under the mouse takes the focus; the cards keep their filter meanwhile.
        if (const QModelIndex node = tree->indexAt(drag->position().toPoint()); node.isValid())
            tree->setCurrentIndex(node);
        drag->setDropAction(Qt::MoveAction);
        drag->accept();
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        if (FDragList.empty() || !FMayChange) {
            drop->ignore();
            return true;
        }
        // The drag moves have already put the tree's focus on the node under the mouse, so the
        // selected group is the target. Over empty space the last such node keeps the focus.
        DropOnGroup(FrameGroups->GetSelectedGroupId());
        drop->setDropAction(Qt::MoveAction);
        drop->accept();
        return true;
    }
    default: return TFormBasicImage::eventFilter(watched, event);
    }
}

// --- packing ----------------------------------------------------------------------------------

int ShrinkOversizePictures(TTable &table, int maxWidth, int maxHeight, const std::function<void(int rows)> &progress)
{
    // rows counts the rows visited and feeds the progress; rewritten counts the pictures stored
    // again and is the result.
    int rows = 0, rewritten = 0;
    TField &image = table.FieldByName(QStringLiteral("IMAGE"));
    for (table.First(); !table.Eof(); table.Next()) {
        ++rows;
        // A limit of 0 or less turns shrinking off, but the rows are still walked and reported.
        if (maxWidth > 0 && maxHeight > 0) {
            TDbImageItem picture;
            picture.Picture = KeyImageFormat::ReadStoredPicture(image, QStringLiteral("Id %1").arg(table.FieldByName(QStringLiteral("ID")).AsInteger()));
            const QSize stored = picture.Picture.size();
            picture.StretchImage(maxWidth, maxHeight);
            // Only a picture the limits make smaller is written again: a JPEG written anew loses
            // quality, and an unreadable one would be lost.
            if (picture.Picture.size() != stored) {
                table.Edit();
                // Cancel ends the row's edit before the exception goes on. The walk stops there,
                // and rows posted earlier stay shrunk.
                try {
                    image.SetAsBytes(KeyImageFormat::WriteBlob(picture.Picture));
                    table.Post();
                } catch (...) {
                    table.Cancel();
                    throw;
                }
                ++rewritten;
            }
        }
        if (progress)
            progress(rows);
    }
    return rewritten;
}

void TKeyImageForm::ReopenLibrary()
{
    // A failure is shown and not passed on, so PackTable can go on to report its own error after
    // this call.
    try {
        PluginData().OpenTables();
    } catch (const Exception &error) {
        MessageBoxes::ShowError(CanNotText(QStringLiteral("open the key-image tables"), error.Message()), MessageBoxes::OkButton);
    }
}

void TKeyImageForm::PackTable()
{
    // The question is put only to a supervisor, and before RunOnce, so a refusal leaves the tables
    // open.
    if (!FSupervisor || !MessageBoxes::ConfirmPackWithTillsClosed(QStringLiteral("KEYIMAGE.DBF")))
        return;
    RunOnce([this] {
        // Exclusive opening fails while the table is in use elsewhere, this program's own tables
        // included, so those are closed first.
        PluginData().CloseTables();
        FPackTable->SetDatabaseName(PluginData().DatabaseName);
        FPackTable->SetTableName(QStringLiteral("KEYIMAGE.DBF"));
        FPackTable->SetExclusive(true);
        try {
            FPackTable->Open();
        } catch (const Exception &) {
            MessageBoxes::ShowError(Translate(QStringLiteral("Can not open table KETIMAGE.DBF in exclusive mode")), MessageBoxes::CancelButton);
            // The shared tables were closed above, so leaving without this call would keep the
            // page without its data.
            ReopenLibrary();
            return;
        }
        QString failure;
        {
            // The inner block ends the progress form's life before a message can appear. The error
            // text is therefore kept in failure and shown at the end.
            TLoadingForm progress;
            progress.Init(FPackTable->RecordCount());
            try {
                const TDbImageItemList &pictures = PluginData().ImageItemList();
                ShrinkOversizePictures(*FPackTable, pictures.MaxImageWidth, pictures.MaxImageHeight, [&progress](int rows) {
                    progress.Progress(rows);
                    // Lets the progress form repaint during the long walk. User input is held
                    // back, so no click reaches the page while its tables are closed.
                    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                });
                // A table not rewritten to the end is not packed either.
                FPackTable->Pack();
            } catch (const Exception &error) {
                failure = error.Message();
            }
        }
        // The exclusive table is closed before the library opens again, since it would lock the
        // shared tables out. This runs after a failed pack as well, and the message comes last,
        // when the library has been reopened.
        FPackTable->Close();
        ReopenLibrary();
        if (!failure.isEmpty())
            MessageBoxes::ShowError(CanNotText(QStringLiteral("pack table KEYIMAGE.DBF"), failure), MessageBoxes::OkButton);
    });
}

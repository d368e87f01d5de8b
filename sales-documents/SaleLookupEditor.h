#pragma once
#include "core/FormTallricDialog.h"

#include <QString>

class QLabel;
class QMenu;
class TSaleDoc;
class TSaleFrame;

// "Select Items": picks and adjusts the lines an editor takes over from other documents. It works
// on the lookup document itself: after OK the document holds exactly the chosen lines. The lines
// are grouped by their source document; the grid keeps its layout per title (the kind of source).
class TSaleLookupEditor : public TFormTallricDialog {
public:
    explicit TSaleLookupEditor(QWidget *parent = nullptr);
    ~TSaleLookupEditor() override;

    // Runs the dialog on `doc` (owned by the caller); true after OK. Lines of quantity 0 leave the
    // document first, whatever the answer; when no line is left the user is told so instead.
    bool Edit(const QString &title, TSaleDoc &doc);
    // Prepares the dialog as Edit does, without running it.
    void Prepare(const QString &title, TSaleDoc &doc);

    // "OK": nothing while no line is selected, else drops the unselected lines and closes.
    void OkClick();
    void SelectAll(bool select);
    bool BeforeEditCell(int row, int tag) const;

    TSaleFrame *Frame() const { return FFrame; }
    QLabel *ClientLabel() const { return FClient; }
    QMenu *PopupMenu() const { return FMenu; }
    // The group headings in order, each with the number of its lines.
    QList<QPair<QString, int>> Groups() const;

private:
    void FillGroups();

    QString FTitle;
    TSaleDoc *FDoc = nullptr;
    TSaleFrame *FFrame;
    QLabel *FClient;
    QMenu *FMenu;
};

// The line columns of "Select Items".
namespace SaleLookupColumns {
constexpr int tagSelected = 31;
constexpr int tagDocument = 37;
} // namespace SaleLookupColumns

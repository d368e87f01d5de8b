#pragma once
#include "core/FormTallricDialog.h"
#include "core/FormTallricPage.h"

#include <QList>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeView;
class QWidget;
class TFrameConceptCheckTree;
class TFrameConcepts;
class TMenu;
class TMenuFilter;
class TMenuTemplateRows;
class TProductInfo;
class TQBits;

// The product seek of the template editor: the products chosen are appended to `list`; `concepts`
// presets the seek's concept filter (nullptr: none), `planners` narrows it to those planners.
using TTemplateProductSeek = std::function<bool(QList<TProductInfo *> &list, const TQBits *concepts, const TQBits &planners)>;

// "Menu template": edits a working copy of one template's name, concepts and products. Products
// that share no concept with the template show in white on red, with the legend beside.
class TMenuTemplateEditor : public TFormTallricDialog {
public:
    explicit TMenuTemplateEditor(QWidget *owner = nullptr);
    ~TMenuTemplateEditor() override;

    // Shows a copy of the template (its concept set with concepts in use).
    void Edit(const TMenu &menu);
    TMenu &WorkingCopy() const { return *FMenu; }
    // Appends the products the seek gives; the last one is focused.
    void AddProduct();
    // Removes the focused product after the confirmation.
    void DeleteProduct();
    // The concept tree changed: the working copy takes its concepts.
    void ConceptsChanged();
    // "OK": refuses a blank name (the name edit takes the focus) and an empty content.
    void TryAccept();
    // Whether the content row shares no concept with the template (always false without concepts).
    bool RowOutsideConcepts(int row) const;
    bool HoldsProductOutsideConcepts() const;

    TTemplateProductSeek SeekProducts;
    int DelRecordIndex = -1;

    QLineEdit *NameEdit;
    QWidget *ConceptPart;
    TFrameConceptCheckTree *ConceptTree = nullptr;
    QTreeView *ContentGrid;
    QPushButton *AddProductButton, *DeleteProductButton, *OkButton, *CancelButton;
    QWidget *Legend;

private:
    void ShowLegend();
    std::unique_ptr<TMenu> FMenu;
    std::unique_ptr<TQBits> FPlannerFilter;
    bool FConceptsInUse = false;
};

// Runs the editor on a copy of the template; on "OK" the copy goes back into it (true). The
// caller stores the template.
bool ChangeMenuTemplate(TMenu &menu, QWidget *owner = nullptr, const TTemplateProductSeek &seek = {});

// Page 52: the menu templates with their products, filtered by concept; added, changed, copied
// and deleted through the template editor.
class TMenuTemplatesForm : public TFormCustomWithSidePanels {
public:
    explicit TMenuTemplatesForm(QWidget *owner = nullptr);
    ~TMenuTemplatesForm() override;

    void AfterConstruction() override;
    TCommandSet AccessibleCommands() const override;
    bool GetCommandEnable(int command) const override;
    void Add() override;
    void Change() override;
    void Delete() override;
    void MakeCopy();
    void ConceptFilterChanged();

    TMenu *FocusedTemplate() const;
    void FocusTemplate(const TMenu *menu);
    const TMenuFilter &MenuFilter() const { return *FMenuFilter; }

    // Runs the editor; a caller may answer it instead (tests).
    std::function<bool(TMenu &menu)> EditTemplate;
    TTemplateProductSeek SeekProducts;

    QTreeView *Grid;
    TFrameConcepts *ConceptFrame = nullptr;
    QAction *MakeCopyAction;

private:
    bool RunEditor(TMenu &menu);
    // Stores a new template and adds it to the list; false (a box says why) when it could not be stored.
    bool StoreNew(std::unique_ptr<TMenu> menu);

    std::unique_ptr<TMenuFilter> FMenuFilter;
    std::unique_ptr<TMenuTemplateRows> FModel;
    bool FBusy = false;
};

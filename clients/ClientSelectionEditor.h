#pragma once
#include "clients/ClientSelection.h"
#include "core/FormTallricDialog.h"
#include "foundation/qroBaseClasses.h"

#include <QList>
#include <QPair>
#include <array>
#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QRadioButton;
class QTabWidget;
class TClientsDataEx;
class TDataRangeFrame;
class TqroVirtualTreeListEx;

// The rows of one criterion tree (client groups, mailing types, mailing lists): a name and an ID
// each, and the three-state criterion of each row; undecided rows show grey.
class TMailingCheckSource : public TqroDataSource {
public:
    static constexpr int CheckTag = 30001;
    TMailingCheckSource();
    ~TMailingCheckSource() override;

    // Replaces the rows, every one undecided.
    void SetItems(const QList<QPair<QString, int>> &items);
    int Count() const { return int(FStates.size()); }
    int ItemID(int row) const;
    TExBoolean State(int row) const { return FStates.at(std::size_t(row)); }
    // The row with that ID; -1 when none.
    int IndexOfID(int id) const;
    void SetState(int row, TExBoolean state);
    // The list's items onto the rows (rows the list does not name stay undecided), and back:
    // every decided row in row order.
    void LoadList(const TMailingList &list);
    void StoreList(TMailingList &list) const;

private:
    TqroObjectList FRows;
    std::vector<TExBoolean> FStates;
};

// "Clients selection": edits the criteria of a selection, for a stored template with its name and
// comment, or for a one-off selection without them (Temprorary). Cancel leaves the selection as it
// was; OK writes every control into it.
class TClientSelectionEditor : public TFormTallricDialog {
public:
    explicit TClientSelectionEditor(TClientsDataEx &data, QWidget *parent = nullptr);
    ~TClientSelectionEditor() override;

    // Shows `selection` in the controls and runs the dialog; the modal result.
    int GetSelection(TExClientSelection &selection);

    QString SelectionName() const;
    void SetSelectionName(const QString &name);
    QString SelectionComment() const;
    void SetSelectionComment(const QString &comment);
    // A one-off selection has no name: the "Selection" page is hidden.
    void SetTemprorary(bool value);

    // What OK does: a template without a name keeps the dialog open on its name (a beep).
    void OkButtonClick();

    QTabWidget *PageControl;
    QWidget *SelectionPage, *GeneralPage, *MailingPage, *AdditionalPage, *ExclusionsPage;
    QLineEdit *SelectionNameEdit;
    QPlainTextEdit *CommentMemo;
    QCheckBox *MaleBox, *FemaleBox, *OrganisationBox;
    TDataRangeFrame *BirthdateFrame, *FirstVisitFrame, *LastVisitFrame, *ValidUntilFrame, *VisitCountFrame,
        *MoneyCreditFrame, *BonusAmountFrame, *RangeVisitFrame;
    QCheckBox *SendMailBox, *SendSMSBox, *SendEMailBox, *BadPhotoBox, *BadDocumentBox, *SeeManagerBox,
        *HasRemarksBox, *WatchedBox, *StoppedBox;
    TqroVirtualTreeListEx *ClientsTypeTree, *MailingTypeTree, *MailListTree;
    TMailingCheckSource ClientsTypeSource, MailingTypeSource, MailListSource;
    TDataRangeFrame *PostCodeFrame;
    std::array<QCheckBox *, 5> BooleanBox{};
    std::array<TDataRangeFrame *, 5> StrValueFrame{};
    QLabel *CompareByLabel;
    QRadioButton *FieldsRadio, *ValuesRadio;
    QListWidget *RelationsCheckListBox, *SelectionsCheckListBox;

private:
    void BuildLayout();
    void FillTrees();
    void FillSavedSelections();
    void FillRelations();
    void SetupAdditionalControls();
    void UpdateControls();
    void GetControlValues();

    TClientsDataEx &FData;
    TExClientSelection *FClientSelection = nullptr;
    bool FTemprorary = false;
};

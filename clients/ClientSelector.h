#pragma once
#include "core/FormTallricDialog.h"

#include <QAbstractTableModel>
#include <QDate>
#include <QList>
#include <array>
#include <memory>
#include <vector>

class QCheckBox;
class QDateEdit;
class QLabel;
class QRadioButton;
class QStackedWidget;
class QTableView;
class TClientSelectionEditor;
class TClientsDataEx;
class TExClientSelection;
class TTable;

// The selection templates of Selects.db under a first row that adds a new one.
class TSelectTemplatesModel : public QAbstractTableModel {
public:
    struct TRow {
        int ID = 0;
        QString Name, Info;
    };
    enum { ColID, ColName, ColInfo, ColumnCount };

    explicit TSelectTemplatesModel(QObject *parent = nullptr) : QAbstractTableModel(parent) {}
    // Rows in the order of the table; row 0 is always the new-item row.
    void SetRows(std::vector<TRow> rows);
    // The template of a model row; null for the new-item row.
    const TRow *Template(int row) const;
    int RowOfID(int id) const;
    QString NewItemText;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<TRow> FRows;
};

// "Select clients": where clients are picked from (all clients, the visitors of a period, the
// current result) and how: by a stored template of Selects.db, by the one-off selection (template
// 1), or by the search for double entries. Templates are added, changed and deleted in place.
class TClientSelector : public TFormTallricDialog {
public:
    static constexpr int TemporaryTemplateID = 1;

    explicit TClientSelector(TClientsDataEx &data, QWidget *parent = nullptr);
    ~TClientSelector() override;

    // Runs the dialog for `selection`; true when it was closed with OK.
    bool GetSelection(TExClientSelection &selection);

    QString Title() const { return FTitle; }
    // 0 all clients, 1 the visitors of the period, 2 the current result.
    int Source() const;
    // The period; invalid (no date) unless the source is the visitors.
    QDate VisitFrom() const;
    QDate VisitTo() const;
    // The bits of TClient::Same that the checked "Compare by" boxes select.
    int GetDoubleMask() const;

    void OnSourceRadioClick();
    // What OK does: the doubles need a compared part, a template must be focused.
    void OkButtonClick();

    // The template grid's actions: the new-item row was activated; a template row was double
    // clicked; a row is to be deleted (asks first; the one-off template can not be deleted).
    void AddNewTemplate();
    void EditTemplate(int row);
    void DeleteTemplate(int row);
    int FocusedRow() const;
    void SetFocusedRow(int row);

    QRadioButton *AllClientsRadio, *VisitorsRadio, *CurrentResultRadio, *DoublesRadio;
    QLabel *FromLabel, *UntilLabel;
    QDateEdit *FromEdit, *UntilEdit;
    QStackedWidget *Pages;
    QTableView *cxTemplateView;
    TSelectTemplatesModel *Templates;
    // Surname, Middle name, Name, Birthdate, Place, Post code, E-mail, GSM: tags 0 to 7.
    std::array<QCheckBox *, 8> CompareBoxes{};

private:
    void BuildLayout();
    void LoadTemplates();
    void FocusedRecordChanged(int row, int previous);
    void SetDate(QDateEdit *edit, const QDate &date);
    // Writes a template row (id 0: a new one); false, and the user is told, when it can not be.
    bool StoreTemplate(int id, const TClientSelectionEditor &editor);
    void PrepareEditor(TClientSelectionEditor &editor) const;

    TClientsDataEx &FData;
    std::unique_ptr<TTable> SelectTable;
    TExClientSelection *FClientSelection = nullptr;
    QString FTitle;
    bool FLoading = false;
    bool FAddedByFocus = false;
};

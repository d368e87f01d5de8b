#pragma once
#include "keyboards/FuncEditDlg.h"

#include <functional>

class QGroupBox;
class QLineEdit;
class TChoiProdItem;
class TChoiProdList;
class TFramePosValidity;
class TTable;

// The key look of a choice key ("Change"): its description, caption, picture (an ID of the
// key-image library), colours and, for choice products, the stations. Add and Change store a
// choice product's row in CHOIPROD.DBF; the choice functions page only fills and reads the
// controls and stores the result itself.
class TChoiProdDlg : public TFuncLookEditor {
public:
    // `databaseName`: where KEYIMAGE.DBF and CHOIPROD.DBF lie (alias or folder).
    explicit TChoiProdDlg(QWidget *owner = nullptr, const QString &databaseName = QStringLiteral("DRAVIK"));
    ~TChoiProdDlg() override;

    QString Description() const;
    void SetDescription(const QString &value);
    // The caption with a line break (CR LF) after each line, as the tills store it.
    QString GetTitle() const;
    // Shows a stored caption; the line break after its last line makes no line of its own.
    void SetCaption(const QString &title);
    // The picture's ID in the key-image library; 0 for none.
    int GetImageIndex() const;
    void SetImageIndex(int pictureID);
    // The stations box is only for choice products.
    void SetShowStations(bool value);
    // The description and caption boxes take no more than the fields of `table` (a choice
    // table) hold. Add and Change do it with the choice product table.
    void FitTo(TTable &table);

    // A new choice product of `list`, stored by OK and added to the list; null when cancelled.
    // A store that fails is said in a box and keeps the dialog open with what was entered.
    TChoiProdItem *Add(TChoiProdList &list);
    // Edits the choice product and stores it as Add does; false when cancelled (the item then
    // keeps its values).
    bool Change(TChoiProdItem &item);
    // Stores the item's row (a new number, the highest + 1, for an item without one) and its
    // stations as one change. A failure is said in a box "Can not save ... Reason: ..."; false
    // then, with nothing written and the item's ID as it was.
    bool SaveResult(TChoiProdItem &item);

    QLineEdit *DescriptionEdit;
    QGroupBox *StationsGroup;
    TFramePosValidity *Stations;

protected:
    TMissingValue MissingValue() const override;
    bool StoreOnOk() override;
    QString StoredTitle(const QString &shown) const override;

private:
    void FillFrom(const TChoiProdItem &item);
    void WriteTo(TChoiProdItem &item) const;
    void WriteRow(TChoiProdItem &item);
    // Opens CHOIPROD.DBF; raises the table layer's error.
    void OpenStore(TTable &table) const;
    // FitTo the choice product table; no limit when it can not be opened (the store says why).
    void FitToStore();

    QString FDatabaseName;
    // What OK stores while Add or Change runs the dialog.
    std::function<bool()> FStore;
};

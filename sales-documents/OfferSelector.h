#pragma once
#include "core/FormTallricDialog.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

class QLabel;
class QTableWidget;
class TTable;
class TUserInfoList;

// Picks stored sales documents of one client ("Select Offers" unless the caller names it): one
// row per document of the header table with a given state, ticked by the user. Offers for an
// order, orders for a package, and so on.
class TOfferSelector : public TFormTallricDialog {
public:
    explicit TOfferSelector(QWidget *parent = nullptr);
    ~TOfferSelector() override;

    // A double click on a row opens that document (the row's tick stays as it was).
    std::function<void(int id)> OnOpenDoc;
    // Asked with the header table on a candidate; false leaves it out.
    std::function<bool(TTable &header)> BeforeLoadSaleDocument;

    // The IDs of the ticked documents in grid order, when a document of client `clientID` with
    // `state` was listed from header table `tableName` of `dataPath` (empty: the invoices folder)
    // and the user confirmed; else nothing, and without a listed document nothing is shown.
    std::optional<QList<int>> SelectDocs(int clientID, const QString &clientName, const QString &tableName, int state,
                                         const QString &dataPath = {});

    // ---- for the tests ----
    // Lists the documents; how many. A table that does not open lists nothing.
    int LoadDocs(int clientID, const QString &clientName, const QString &tableName, int state, const QString &dataPath = {});
    // "OK": closes with OK only while a row is ticked.
    bool OkClick();
    QList<int> Ticked() const;
    QTableWidget *Grid() const { return FGrid; }

private:
    QString OwnerName(int userID) const;

    TUserInfoList *FUsers = nullptr;   // shared, released at destruction
    QLabel *FClient = nullptr;
    QTableWidget *FGrid = nullptr;
};

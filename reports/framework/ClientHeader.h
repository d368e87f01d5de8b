#pragma once
#include "reports/framework/DimensionHeader.h"

#include <QHash>
#include <memory>

// The client axis of report cubes: tickets booked on a client account and entrance actions of a
// client, keyed by the client number. A client's cell, and the cell of its client group, are made
// the first time a record of the client arrives, from Cliens.DB and Cltype.DB of the clients
// folder; a number that is no client (tickets of other sale types key to 0) is shown as
// "(Not on client)" in the common group.
class TClientsHeader : public TDimensionHeader {
public:
    TClientsHeader();
    ~TClientsHeader() override;

    static QString Name() { return QStringLiteral("CLIENTS"); }
    static void GetValuesList(TLabeledValues &strings);
    static const TCellProperty *GetValueProperty(int id);
    const TDimensionClass &Class() const override;

    void Clear() override;
    // Opens the client tables; raises Exception naming the file when one cannot be read.
    void OnCreate() override;
    // The client's cell and, unless the view shows only items, its group's.
    int GetValueIndexes(const QVariant &keyValue, std::vector<int> &indexArray) override;

    QVariant GetSaleKeyValue(const TProduct &product, const TTicket &ticket, int refID) override;
    QVariant GetEntranceKeyValue(const TEntranceAction &data, int refID) override;

    std::unique_ptr<TTable> GroupTable;   // Cltype.DB
    std::unique_ptr<TTable> ItemTable;    // Cliens.DB

private:
    TDimensionCell *AppendClient(qint64 key);
    TDimensionCell *GroupCellOf(qint64 groupID);

    QHash<qint64, TDimensionCell *> FClients;
    QHash<qint64, TDimensionCell *> FGroupCells;
};

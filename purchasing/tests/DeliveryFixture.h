#pragma once
#include "purchasing/deliveries/Delivery.h"
#include "purchasing/deliveries/DeliveryData.h"
#include "purchasing/tests/OrderFixture.h"

#include <QApplication>
#include <QFile>
#include <QFont>

namespace DeliveryTesting {

using namespace OrderTesting;

// The order installation with the delivery tables; documents numbered "DEL" and the ID.
class TDeliveryInstallation : public TOrderInstallation {
public:
    TDeliveryInstallation() { CreateDeliveryTables(Stock); }

    TDeliverySetup Setup() const
    {
        TDeliverySetup setup;
        setup.Orders = TOrderInstallation::Setup();
        setup.DeliveryPrefix = QStringLiteral("DEL");
        return setup;
    }

    TDeliverySetup SetupAt(const QString &root) const
    {
        TDeliverySetup setup = Setup();
        setup.Orders = TOrderInstallation::SetupAt(root);
        return setup;
    }

    // A delivery of `vendor` on 2026-03-02 with the lines, saved; its ID.
    int Save(int vendor, std::vector<std::unique_ptr<TDeliveryItem>> lines, int state = dsCreated) const
    {
        TdmDeliveryData data(Setup());
        TDeliveryRecord record;
        record.VendorID = vendor;
        record.DelivDate = QDate(2026, 3, 2);
        record.Reference = QStringLiteral("Van 4");
        record.State = state;
        return data.SaveDelivery(record, lines);
    }

    // The bytes of the delivery and order tables, to see that nothing was written.
    QByteArray TableBytes() const
    {
        QByteArray bytes;
        for (const char *name : {"rtDelivery.DBF", "rtDelivDetls.DBF", "rtOrders.DBF", "rtOrdDetls.DBF", "rtOrdSupDt.DBF"}) {
            QFile file(QDir(Stock).filePath(QString::fromLatin1(name)));
            if (file.open(QIODevice::ReadOnly))
                bytes += file.readAll();
        }
        return bytes;
    }
};

// A line of `packages` packages of `perPack` units, all accepted, of order `orderID` (0: none).
inline std::unique_ptr<TDeliveryItem> Line(int plu, int packageID, int packages, int perPack, int orderID = 0, int ordDetlId = 0,
                                           bool isReturn = false)
{
    auto line = std::make_unique<TDeliveryItem>();
    line->PLU = plu;
    auto package = std::make_unique<TDeliveryPackageInfo>();
    package->PackageID = packageID;
    package->QtyPerPack = perPack;
    line->AddPackage(std::move(package));
    line->SetPackageID(packageID);
    line->Received = packages;
    line->ReseivedItems = packages * perPack;
    line->Accepted = packages * perPack;
    line->OrderID = orderID;
    line->OrdDetlId = ordDetlId;
    line->IsReturn = isReturn;
    return line;
}

template <typename... T>
std::vector<std::unique_ptr<TDeliveryItem>> Lines(T... lines)
{
    std::vector<std::unique_ptr<TDeliveryItem>> list;
    (list.push_back(std::move(lines)), ...);
    return list;
}

// A large desktop font for the scope, as a user may choose: what a column is sized for shows.
struct TLargeFont {
    TLargeFont()
    {
        QFont large = Before;
        large.setPointSize(16);
        QApplication::setFont(large);
    }
    ~TLargeFont() { QApplication::setFont(Before); }
    const QFont Before = QApplication::font();
};

} // namespace DeliveryTesting

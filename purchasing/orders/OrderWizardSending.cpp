// The order wizard's last step: the order becomes one purchase order per chosen supplier (and
// category), each is saved, passed on through its supplier's export library and marked sent.
#include "foundation/DateTimeFormat.h"
#include "purchasing/orders/OrderWizard.h"

#include "core/MessageBoxes.h"
#include "foundation/LanguageManager.h"
#include "foundation/logging.h"
#include "platform/db/Table.h"
#include "purchasing/StockTables.h"
#include "purchasing/orders/Order.h"
#include "purchasing/orders/OrderConfig.h"
#include "purchasing/orders/OrderData.h"
#include "purchasing/orders/OrderExport.h"
#include "purchasing/orders/OrderItem.h"
#include "purchasing/orders/OrderSources.h"
#include "purchasing/orders/OrderTables.h"
#include "purchasing/orders/PassedOnOrders.h"
#include "purchasing/orders/SupplierOrders.h"
#include "purchasing/suppliers/SupplierTable.h"
#include "platform/ui/GridWaitCursor.h"

#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

QString SendText(const char *text) { return Translate(QString::fromUtf8(text)); }

enum TSendPicture { spSending = 0, spPlaced = 1, spNotPlaced = 2, spNotChosen = 3 };

// The pictures of the sending rows, drawn once: a blue arrow, a green tick, a red cross, and a
// grey bar for a supplier not chosen (no fault: its lines wait in its open order).
const QPixmap &SendPixmap(int picture)
{
    static const std::array<QPixmap, 4> pixmaps = [] {
        std::array<QPixmap, 4> made;
        const QColor colours[4] = {QColor(30, 100, 200), QColor(20, 150, 60), QColor(200, 30, 30), QColor(150, 150, 150)};
        for (int i = 0; i < 4; ++i) {
            QPixmap pixmap(24, 24);
            pixmap.fill(Qt::transparent);
            QPainter painter(&pixmap);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(colours[i]);
            painter.drawEllipse(QRectF(1, 1, 22, 22));
            painter.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.setBrush(Qt::NoBrush);
            if (i == spSending) {
                painter.drawLine(QPointF(6, 12), QPointF(17, 12));
                painter.drawPolyline(QPolygonF({QPointF(12, 7), QPointF(17, 12), QPointF(12, 17)}));
            } else if (i == spPlaced) {
                painter.drawPolyline(QPolygonF({QPointF(6, 12.5), QPointF(10.5, 17), QPointF(18, 7.5)}));
            } else if (i == spNotChosen) {
                painter.drawLine(QPointF(7, 12), QPointF(17, 12));
            } else {
                painter.drawLine(QPointF(7.5, 7.5), QPointF(16.5, 16.5));
                painter.drawLine(QPointF(16.5, 7.5), QPointF(7.5, 16.5));
            }
            made[size_t(i)] = pixmap;
        }
        return made;
    }();
    return pixmaps[size_t(picture)];
}

// The "Plugin" of each supplier in Vendors.DB (empty: sent without transmission). A table that
// does not read raises; a table without the field names no library.
QHash<int, QString> SendSupplierPlugins(const QString &stockPath)
{
    QHash<int, QString> plugins;
    TTable vendors;
    vendors.SetDatabaseName(stockPath);
    vendors.SetTableName(SupplierTable::VendorsTable);
    vendors.SetReadOnly(true);
    vendors.Open();
    TField *id = vendors.FindField(QStringLiteral("ID"));
    TField *plugin = vendors.FindField(QStringLiteral("Plugin"));
    if (!id || !plugin)
        return plugins;
    for (vendors.First(); !vendors.Eof(); vendors.Next())
        plugins.insert(id->AsInteger(), plugin->AsString().trimmed());
    return plugins;
}

} // namespace

QString TRtOrderWizard::SendingRowText(int row) const { return FLabels[size_t(row)]->text(); }

void TRtOrderWizard::ShowSendingPicture(int row, int picture)
{
    FPictures[size_t(row)] = picture;
    FImages[size_t(row)]->setPixmap(SendPixmap(picture));
    FImages[size_t(row)]->repaint();
}

void TRtOrderWizard::ShowNotPlaced()
{
    for (int row = 0; row < int(FPictures.size()); ++row)
        if (FPictures[size_t(row)] != spNotChosen)
            ShowSendingPicture(row, spNotPlaced);
}

void TRtOrderWizard::BuildSendingRows()
{
    for (QLabel *label : FLabels)
        delete label;
    for (QLabel *image : FImages)
        delete image;
    FLabels.clear();
    FImages.clear();
    FPictures.clear();
    const TOrder &order = Order();
    for (int i = 0; i < order.SupplierCount(); ++i) {
        const TSupplierItem &entry = *order.Suppliers(i);
        QString caption = entry.SupplierName();
        const QString category = entry.GetCategoryName();
        if (!category.isEmpty())
            caption += QStringLiteral(" - ") + category;
        auto *label = new QLabel(caption, FSendingRows);
        label->setTextFormat(Qt::PlainText);   // a supplier's name shows as it is written
        label->move(68, 52 + 32 * i);
        label->adjustSize();
        label->show();
        auto *image = new QLabel(FSendingRows);
        image->setFixedSize(24, 24);
        image->move(32, 48 + 32 * i);
        image->show();
        FLabels.push_back(label);
        FImages.push_back(image);
        FPictures.push_back(-1);
        if (!entry.DoOrder) {
            ShowSendingPicture(i, spNotChosen);
            const QString why = SendText("Not chosen: its lines stay in its open order.");
            label->setToolTip(why);
            image->setToolTip(why);
        }
    }
    FSendingRows->setMinimumHeight(48 + 32 * order.SupplierCount() + 8);
}

bool TRtOrderWizard::ProcessOrder()
{
    TGridWaitCursor wait;
    TOrder &order = Order();
    BuildSendingRows();
    ControlsToAdvice();
    FAdvice->GetAdviseControls();
    const bool emergency = FAdvice->IsEmergencyOrder();
    const bool split = order.SupplierCount() > 1;

    // Orders passed on earlier whose state "sent" could not be saved get it first, where their
    // row is free now; this order, when it is one of them, is not sent a second time.
    TPassedOnOrders passedOn(FSetup.Delivery.Orders.StockPath);
    QString refusal;
    int refusalKind = MessageBoxes::bkError;
    bool noted = false;
    try {
        TPassedOnOrder note = order.ID() != 0 ? passedOn.Find(order.ID()) : TPassedOnOrder();
        bool resend = false;
        if (note.Sending) {
            // A run ended while the library was asked: only the purchaser can find out from the
            // supplier whether the order arrived.
            const int answer = Ask(MessageBoxes::bkConfirm,
                                   SendText("The order %1 was being passed on to the supplier on %2 when its sending stopped; "
                                            "whether the supplier has it is not known. Has the supplier received it?\n"
                                            "Yes: it is marked sent and not sent again. No: it is sent again. Cancel: nothing is done now.")
                                       .arg(note.OrderNr, ProgramDateTimeText(note.PassedOn)),
                                   QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            if (answer == QMessageBox::Yes) {
                note.Sending = false;
                passedOn.Add(note);
                refusalKind = MessageBoxes::bkInformation;
            } else if (answer == QMessageBox::No) {
                // The user's word: the stopped sending's note goes, and this send claims the order afresh.
                resend = true;
                passedOn.Remove(note.ID);
            } else {
                ShowNotPlaced();
                return false;
            }
        }
        passedOn.SaveStates(FSetup.Delivery.Orders.UserID, FSetup.Delivery.Orders.StationID);
        noted = note.ID != 0 && !resend;
        if (noted)
            refusal = refusalKind == MessageBoxes::bkInformation
                          ? SendText("The order %1 is marked sent; it is not sent again.").arg(note.OrderNr)
                          : SendText("The order %1 was passed on to the supplier on %2 already; it is not sent again.")
                                .arg(note.OrderNr, ProgramDateTimeText(note.PassedOn));
    } catch (const Exception &error) {
        refusalKind = MessageBoxes::bkError;
        refusal = SendText("Can not send the order. Reason: %1").arg(error.Message());
    }
    if (!refusal.isEmpty()) {
        // The order as stored (marked sent where that could be written now) replaces the one in
        // memory, so that no later save writes its former state back.
        if (noted && order.LoadOrder(order.ID())) {
            FOrderSource->Refresh();
            FSupplierSource->Refresh();
        }
        ShowNotPlaced();
        Ask(refusalKind, refusal, QMessageBox::Ok);
        return false;
    }

    // One order per chosen supplier line, with the row that shows it.
    std::vector<TSupplierOrder> parts;
    QStringList problems;
    bool saved = true;
    bool anySaved = false;
    const bool somethingToOrder = [&order] {
        for (int i = 0; i < order.Count(); ++i)
            if (order.Items(i)->Qty != 0)
                return true;
        return false;
    }();

    if (!split) {
        if (order.SupplierCount() == 1 && order.Suppliers(0)->DoOrder) {
            const TSupplierItem entry = *order.Suppliers(0);
            if (!somethingToOrder) {
                ShowSendingPicture(0, spNotPlaced);
            } else {
                TakeSupplierLine(order, entry);
                try {
                    if (order.SaveOrder(true, true, emergency, true) > 0) {
                        TSupplierOrder part;
                        part.SupplierID = entry.SupplierID;
                        part.CategoryID = entry.CategoryID;
                        part.Order = &order;
                        parts.push_back(std::move(part));
                    } else {
                        saved = false;   // the order model told the user why ("Orders table is busy.")
                    }
                } catch (const Exception &error) {
                    saved = false;
                    problems << error.Message();
                }
            }
        }
        anySaved = saved && !parts.empty();
    } else {
        std::vector<int> empty;
        parts = MakeSupplierOrders(*FOrderData, order, problems, empty);
        for (const int row : empty)
            ShowSendingPicture(row, spNotPlaced);
        bool ownStored = false;
        saved = StoreSupplierOrders(order, parts, emergency, problems, ownStored);
        if (!saved)
            parts.clear();
        anySaved = saved && (!parts.empty() || ownStored);
    }

    // Sending, in the order of the supplier lines.
    std::sort(parts.begin(), parts.end(), [](const TSupplierOrder &a, const TSupplierOrder &b) { return a.Row < b.Row; });
    QHash<int, QString> plugins;
    QString pluginsFailure;
    if (!parts.empty()) {
        try {
            plugins = SendSupplierPlugins(FSetup.Delivery.Orders.StockPath);
        } catch (const std::exception &error) {
            pluginsFailure = QString::fromUtf8(error.what());
        }
    }
    for (TSupplierOrder &part : parts) {
        if (part.Kept)
            continue;   // stored open for its supplier, not sent
        TOrder &placed = *part.Order;
        ShowSendingPicture(part.Row, spSending);
        const QString plugin = plugins.value(placed.SupplierID());
        QString failure = pluginsFailure;
        std::unique_ptr<TOrderExport> exporter;
        if (failure.isEmpty() && !plugin.isEmpty()) {
            // A library that is named but not listed, missing or unusable passes nothing on: the
            // order is not marked sent.
            exporter = FSetup.DeliveryDialog.OrderExport ? FSetup.DeliveryDialog.OrderExport(plugin) : TOrderExport::ForPlugin(plugin, OrderConfig());
            if (!exporter || !exporter->Connected())
                failure = exporter ? exporter->Reason() : SendText("no export library");
        }
        const TOrderSending sent = SendStoredOrder(placed, passedOn, failure.isEmpty() ? exporter.get() : nullptr, plugin, failure,
                                                   FSetup.Delivery.Orders.UserID);
        if (sent.Outcome == TOrderSending::Sent) {
            ShowSendingPicture(part.Row, spPlaced);
            continue;
        }
        if (sent.Outcome == TOrderSending::NotMarkedSent) {
            ShowSendingPicture(part.Row, spPlaced);
            if (sent.NoteFailure.isEmpty())
                problems << SendText("The order %1 of %2 was passed on to the supplier, but its state \"sent\" could not be saved yet: "
                                     "it is kept from a second send and marked sent as soon as that can be written. Reason: %3")
                                .arg(placed.OrderNr(), FLabels[size_t(part.Row)]->text(), sent.Reason);
            else
                problems << SendText("The order %1 of %2 was passed on to the supplier, but its state \"sent\" could not be saved: do "
                                     "not send it again. Reason: %3 %4")
                                .arg(placed.OrderNr(), FLabels[size_t(part.Row)]->text(), sent.Reason, sent.NoteFailure);
            continue;
        }
        ShowSendingPicture(part.Row, spNotPlaced);
        problems << SendText("The order %1 of %2 is saved, but it was not sent. Reason: %3")
                        .arg(placed.OrderNr(), FLabels[size_t(part.Row)]->text(), sent.Reason);
    }
    parts.clear();   // the new orders go; the wizard's own stays

    if (!saved) {
        ShowNotPlaced();
    } else if (!split) {
        // The single supplier's order (the wizard's own) keeps what sending made of it; one not
        // chosen is still that supplier's open order.
        if (order.SupplierID() == 0 && order.SupplierCount() == 1)
            TakeSupplierLine(order, *order.Suppliers(0));
        if (order.Count() == 0 && order.KeptRowCount() == 0)
            order.SetValue(TOrder::ovState, 3);
        try {
            if (order.SaveOrder(true, true, true, true) > 0)
                anySaved = true;
        } catch (const Exception &error) {
            problems << error.Message();
        }
    }
    FOrderSource->Refresh();
    FSupplierSource->Refresh();
    if (anySaved && OrdersChanged)
        OrdersChanged();
    problems.removeAll(QString());
    if (!problems.isEmpty())
        Ask(MessageBoxes::bkError, problems.join(u'\n'), QMessageBox::Ok);
    return saved;
}

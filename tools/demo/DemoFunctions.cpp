/*
 * Builds the till's function tables in steps that depend on each other. The tables are created,
 * the internal functions are appended to FUNC3.DBF in the order of their list, and then
 * TFuncTables adds the external functions and the key looks. The external functions come before
 * the looks because their IDs become part of the look numbers. Looks share one range of numbers:
 * internal functions keep their own, external ones are counted from 1000 and payment methods from
 * 2000.
 */
#include "tools/demo/DemoFunctions.h"

#include "keyboards/FuncTables.h"
#include "platform/db/Table.h"
#include "tools/demo/DemoKeyImages.h"
#include "tools/demo/DemoTills.h"

#include <QColor>
#include <QImage>

namespace DemoFunctionsImpl {

struct TDemoInternalFunction {
    const char *Name;   // empty: a number not in use
    const char *Description;
};

// In record order: function number n is the n-th entry.
const TDemoInternalFunction InternalFunctions[] = {
    {"Subtotal", "Shows the ticket's total so far."},
    {"Total", "Closes the ticket with the default payment."},
    {"Void line", "Takes the last line off the ticket."},
    {"Void ticket", "Cancels the whole open ticket.\r\nNeeds the void right."},
    {"Return", "The next line is a return."},
    {"", ""},
    {"Quantity", "The number typed becomes the next line's quantity."},
    {"Price", "The number typed becomes the next line's price."},
    {"Discount %", "A percentage off the last line."},
    {"Discount ticket", "A percentage off the whole ticket."},
    {"Open drawer", "Opens the cash drawer without a sale."},
    {"Reprint", "Prints the last ticket again."},
    {"Table", "Opens a restaurant table by its number."},
    {"Split bill", "Moves lines of a table to a new ticket."},
    {"Transfer table", "Moves a table's tickets to another table."},
    {"", ""},
    {"Cash in", "Money put into the drawer."},
    {"Cash out", "Money taken out of the drawer."},
    {"X report", "The day's figures so far."},
    {"Z report", "Closes the day."},
    {"Log off", "Ends the operator's session."},
    {"Price look-up", "Shows a product's price without selling it."},
    {"Clear", "Clears the typed number."},
    {"Old coupon", "Coupons of the former voucher system."},
};

// One key's appearance, filled by position in the list of looks. A function may go without one:
// number 7, for instance, is not in the list.
struct TDemoLook {
    int Number;
    const char *Title;      // "\r\n" between lines
    QColor Background;
    QColor Text;
    int Picture;            // DemoKeyPicture number; 0 none
    bool Deleted;
};

// Text colours of the looks: black on the light keys, white on the dark ones.
const QColor Ink(0, 0, 0), Paper(255, 255, 255);

} // namespace DemoFunctionsImpl

void WriteDemoFunctions(const QString &dataFolder)
{
    using namespace DemoFunctionsImpl;
    CreateFunctionTables(dataFolder);
    {
        // The inner block ends the life of this table object before TFuncTables opens the same
        // folder's tables.
        TTable func3;
        func3.SetDatabaseName(dataFolder);
        func3.SetTableName(QStringLiteral("FUNC3.DBF"));
        func3.Open();
        for (const TDemoInternalFunction &function : InternalFunctions) {
            // Numbers not in use are appended too, with empty texts. Without the sixth entry
            // Quantity would become record 6 instead of 7 and the later functions would move with
            // it, so the looks for 9, 11, 12, 13 and 24 would belong to the wrong functions.
            func3.Append();
            func3.FieldByName(QStringLiteral("C_NAME")).SetAsString(QString::fromUtf8(function.Name));
            func3.FieldByName(QStringLiteral("BCOLOR")).SetAsString(QStringLiteral("00FFFFFF"));
            func3.FieldByName(QStringLiteral("FCOLOR")).SetAsString(QStringLiteral("00000000"));
            func3.FieldByName(QStringLiteral("DESCRIPT")).SetAsString(QString::fromUtf8(function.Description));
            func3.Post();
        }
    }
    TFuncTables tables(dataFolder);
    tables.Open();
    TExternalFunc stock;
    stock.Name = QStringLiteral("Stock export");
    stock.Module = QStringLiteral("stockexport.so");
    stock.Params = QStringLiteral("--today");
    stock.WaitFor = true;
    stock.Description = QStringLiteral("Writes the day's stock movements\r\nfor the warehouse.");
    // The returned ID is kept because the key's look is stored under 1000 plus this ID; an ID of 1
    // would give look 1001.
    const int stockId = tables.AddExternal(stock);
    TExternalFunc labels;
    labels.Name = QStringLiteral("Shelf labels");
    labels.Module = QStringLiteral("labels.so");
    labels.CloseDB = true;
    labels.Description = QStringLiteral("Prints shelf labels of the changed prices.");
    const int labelsId = tables.AddExternal(labels);

    // The key-image library's function pictures: 36 Cash, 37 Card, 39 Void, 40 Discount,
    // 41 Table, 42 Print, 43 Subtotal, 44 Return, 45 Open drawer.
    const TDemoLook looks[] = {
        {1, "Sub\r\ntotal", QColor(255, 230, 150), Ink, 43, false},
        {2, "TOTAL", QColor(40, 150, 60), Paper, 0, false},
        {3, "Void\r\nline", QColor(220, 70, 60), Paper, 39, false},
        {4, "Void\r\nticket", QColor(190, 40, 40), Paper, 0, false},
        {5, "Return", QColor(250, 180, 80), Ink, 44, false},
        {9, "Disc. %", QColor(130, 200, 240), Ink, 40, false},
        {11, "Drawer", QColor(200, 200, 200), Ink, 45, false},
        {12, "Reprint", QColor(200, 200, 200), Ink, 42, false},
        {13, "Table", QColor(150, 110, 70), Paper, 41, false},
        {24, "Coupon", QColor(230, 230, 230), Ink, 0, true},
        {1000 + stockId, "Stock\r\nexport", QColor(90, 90, 160), Paper, 0, false},
        {1000 + labelsId, "Labels", QColor(90, 90, 160), Paper, 42, false},
        {2000 + DemoPayCash, "Cash", QColor(60, 160, 80), Paper, 36, false},
        {2000 + DemoPayCard, "Debit\r\ncard", QColor(40, 110, 170), Paper, 37, false},
    };
    for (const TDemoLook &look : looks) {
        // Picture 0 passes a null image, so such a key has only its caption and colours.
        tables.StoreLook(look.Number, QString::fromUtf8(look.Title), FuncColorText(look.Background), FuncColorText(look.Text),
                         look.Picture ? DemoKeyPicture(look.Picture, 32) : QImage());
        // The mark is set once the look is stored under its number; only the coupon, number 24,
        // has it.
        if (look.Deleted)
            tables.MarkDeleted(look.Number);
    }
}

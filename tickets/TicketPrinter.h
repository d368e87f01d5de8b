#pragma once
#include "foundation/qmTree.h"

#include <QString>
#include <QStringList>
#include <memory>

class QWidget;
class TCustomTicketContext;
class TReport;
class TSchemaTicket;
class TTicketItem;

// Where the ticket printer finds its files; by default those of the program's data module.
struct TTicketPrinterSetup {
    QString IniPath;      // folder of Sales.ini
    QString FormsPath;    // the ticket template
    QString ConfigPath;   // TicketDef.xsd
    int StationID = 0;
    static TTicketPrinterSetup FromProgram();
};

// Prints a journal ticket again, or previews it, through the installation's ticket template:
// the ticket goes through the ticket views into the typed schema ticket of TicketDef.xsd, and the
// report is built band by band, each band chosen by its tag from the ticket's type, sale type and
// line codes.
class TTicketPrinter {
public:
    static constexpr int BAND_PRODUCT_HEADER = 1701;
    static constexpr int BAND_SUBTOTAL_DISCOUNT = 1702;
    static constexpr int BAND_CLIENT_DISCOUNT_PERCENT = 1703;
    static constexpr int BAND_TICKET_DISCOUNT_PERCENT = 1704;
    static constexpr int BAND_SUBTOTAL_TICKET_DISCOUNT = 1705;
    static constexpr int BAND_SUBTOTAL_CLIENT_DISCOUNT = 1706;
    static constexpr int BAND_SUBTOTAL_PROMO_DISCOUNT = 1707;
    static constexpr int BAND_HEADER_CLIENT_DISCOUNT = 1708;
    static constexpr int BAND_HEADER_TICKET_DISCOUNT = 1709;
    static constexpr int BAND_PDOD_PROMOTION = 1710;
    static constexpr int BAND_SUBITEM = 91000;
    static constexpr int BAND_SUBITEM_MENU = 92000;
    static constexpr int BAND_SUBITEM_LINK = 93000;
    static constexpr int BAND_PDOD_DISCOUNT = 94000;
    static constexpr int BAND_PDOD_TDISCOUNT = 95000;
    static constexpr int BAND_PDOD_WIGHT = 96000;
    static constexpr int BAND_INCLUDE = 100000;

    // Reads the template named by Sales.ini (writing the default "TicketPrint.fr3" when none is
    // named) and the ticket definition. Without Sales.ini nothing is loaded and nothing printed; a
    // template or definition that cannot be read is shown in an error box and sets HasErrors.
    explicit TTicketPrinter(const TTicketPrinterSetup &setup = TTicketPrinterSetup::FromProgram());
    ~TTicketPrinter();
    TTicketPrinter(const TTicketPrinter &) = delete;
    TTicketPrinter &operator=(const TTicketPrinter &) = delete;

    bool HasErrors() const { return FHasErrors; }
    // Whether a ticket can be printed: Sales.ini was found and nothing failed.
    bool CanPrint() const { return FLoaded && !FHasErrors && FTicketDef; }
    QString FormName() const { return FFormName; }
    // The elements of the ticket definition; null when it could not be read.
    const TqmTree *TicketDef() const { return FTicketDef.get(); }

    // Prints the ticket on the program's printer (true) or shows the preview (false).
    void Print(bool toPrinter, TCustomTicketContext &ticket, QWidget *parent = nullptr);
    // Lays the ticket's pages out in the printer's report; false (the error shown) when it cannot.
    bool Prepare(TCustomTicketContext &ticket);
    TReport &Report() { return *frxTicket; }
    // The names of the bands the last build showed, in order.
    const QStringList &ShownBands() const { return FShownBands; }

private:
    bool LoadTemplate(const QString &fileName);
    bool LoadTicketDef(const QString &fileName);
    void Fail(const QString &reason);
    void ManualBuild(TReport &report);
    bool ShowBandByTag(TReport &report, int tag);
    int ContextBandTag(TReport &report, int code) const;
    bool LookupValue(const QString &name, QVariant &value) const;

    TTicketPrinterSetup FSetup;
    std::unique_ptr<TReport> frxTicket;
    std::unique_ptr<TqmTree> FTicketDef;
    std::unique_ptr<TSchemaTicket> FTicket;
    const TTicketItem *FItem = nullptr;
    QString FFormName;
    QStringList FShownBands;
    bool FLoaded = false;
    bool FHasErrors = false;
};

// Prints (true) or previews (false) a ticket with a printer made for the occasion. Always false.
bool PrintPosTicket(bool toPrinter, TCustomTicketContext &ticket, QWidget *parent = nullptr);

// The characters a "##" value name gives: one per pair of hexadecimal digits ("1B40" gives 27 and
// 64); a pair that is no hexadecimal number gives character 0.
QString TicketControlCodes(QStringView hexPairs);

#pragma once
#include <QHash>

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>

class TBarcodesLoader;
class TOrder;
class TOrderData;
class TPackageList;
class TProductInfo;
class TProductsList;
class TRtOrderConfig;
class TStockRest;

// What the advice reads of the ordering settings and of the data module. The program fills it
// from both (ProgramOrderAdviceSettings); tests and the benchmark fill it themselves.
struct TOrderAdviceSettings {
    bool UseFormerOrders = true;
    int LookFormerOrders = 4;
    bool UseMenuOrder = true;
    bool OrderByCategory = false;
    int OrderCatFreshID = -1, OrderCatLongLifeID = -1, OrderCatFrozenID = -1;
    double OrderPackagePortion = 1;   // fraction of a package above which history rounds up
    int DefaultTransSrc = 0, DefaultTransDst = 0;
    // Attaches the stock barcodes to the products before the stock-level advice; null: the
    // products carry them already.
    TBarcodesLoader *Barcodes = nullptr;

    static TOrderAdviceSettings FromConfig(const TRtOrderConfig &config, int transSrc, int transDst);
};

// The settings of the running program: its ordering settings, default transfer locations and
// barcode loader.
TOrderAdviceSettings ProgramOrderAdviceSettings();

// A check box of the wizard's first step; grayed marks a category of the order being edited.
enum class TAdviceBox { Unchecked, Checked, Grayed };

// The values of the wizard's first step that the advice works from. The wizard keeps them up to
// date; SetAdviseControls writes some of them back for the wizard to show.
struct TOrderAdviceControls {
    TAdviceBox DailyFresh = TAdviceBox::Unchecked, LongLife = TAdviceBox::Unchecked, Frozen = TAdviceBox::Unchecked;
    QDate DailyFreshDate, LongLifeDate, FrozenDate;
    bool ImmediateOrder = false;      // "Immediate/Emergency order"
    bool AdviseVisible = true;        // the "Advise" group is shown
    bool UseHistory = false, UseMenu = false, UseStockLevels = false;
    QString Weeks;                    // the text of the weeks box
    QDate MenuFrom, MenuUntil;
    QDate DeliveryDate;               // the general delivery date
};

// What the advice asks and tells the wizard's user.
class IOrderAdviceUser {
public:
    enum TAnswer { Yes, No, YesToAll };
    virtual ~IOrderAdviceUser() = default;
    // "Your last productselection is different ...": true to clear the lines and go on.
    virtual bool AskClearLines(const QString &text) = 0;
    // A product without delivery conditions for the order's supplier: Yes, No or Yes to all.
    virtual TAnswer AskCreateCondition(const QString &text) = 0;
    // A product already in the order: true to add the quantity.
    virtual bool AskAddQuantity(const QString &text) = 0;
    // A line of a barcode entry without a log to go to (a warning box with Cancel).
    virtual void Warn(const QString &text) = 0;
    // A line changed: the delivery date controls follow.
    virtual void LineChanged() {}
    // Loading the barcodes: (maximum, 0) first, then (0, position).
    virtual void Progress(int maximum, int position) { (void)maximum; (void)position; }
};

// The order advice of the order wizard: fills the wizard's order with lines from the planned
// menus ("M"), the order history and order levels ("H") and the stock levels of the default
// transfer destination (entered as barcodes, "P"), remembering each source's units per line so
// that a recalculation can take them out again; and keeps the advice options with the order as
// JSON. The wizard owns one and keeps Controls up to date.
class TOrderAdvice {
public:
    // `data`'s order is the one advised; `products` the product list the advice reads.
    TOrderAdvice(TOrderData &data, TProductsList &products, TOrderAdviceSettings settings, IOrderAdviceUser &user);
    ~TOrderAdvice();
    TOrderAdvice(const TOrderAdvice &) = delete;
    TOrderAdvice &operator=(const TOrderAdvice &) = delete;

    TOrderAdviceControls Controls;
    // The choices the lines were last computed with (SaveAdviceChoices' bits).
    int CurrentOrderAdvices = 0;
    // Set by the wizard only for the move of "Next with recalculation".
    bool Recalculate = false;
    // "Yes to all" of the condition question; the import resets it before each file.
    bool CreateImportedDelivery = false;
    // The history selection: every stock product that is not deleted, needs ordering and passes
    // the filter. The wizard gives the stock seek dialog's; empty: a walk over the product list.
    std::function<int(QList<TProductInfo *> &, const std::function<bool(TProductInfo *)> &)> SelectAll;

    TOrder &Order() const;
    const TOrderAdviceSettings &Settings() const { return FSettings; }

    bool IsEmergencyOrder() const;
    // The choices of the first step as bits: 1 fresh, 2 long shelf life, 4 frozen (checked or
    // grayed), 8 history, 16 menu, 32 emergency.
    int SaveAdviceChoices() const;
    // Leaving the first step: when the order has lines and other choices than those it was
    // advised with, asks to clear them; false when the user stays. Then the choices are kept.
    bool LeaveGeneralOptions();
    // Whether entering the products step from `previousStep` runs the advice.
    bool AdviceDue(int previousStep) const;
    // The weeks the history box starts at and may reach.
    int HistoryWeeks(int orderHistoryWeeks) const;

    // The whole advice of entering the products step.
    void Run();
    bool CanBePlacedInOrder(const TProductInfo *product) const;
    // The first supplier of the product's stock information that is valid here; 0 for none.
    int FirstValidSupplier(const TProductInfo *product) const;
    // Merges the products into the order under the source letter ("H", "M", "P", "Y"):
    // `removeOld` first takes that source's earlier units out; `useAdvise` takes each product's
    // stock advice instead of its ToOrder.
    void AddList(const QList<TProductInfo *> &list, const QString &source, bool useAdvise, bool removeOld);
    // The stock-level advice of the default transfer destination.
    void GetStocklevels();
    // The rest of the product at the stock location; 0 without one.
    int GetStockValue(int stockID, int plu);
    // What the last stock-level advice could not enter (never shown).
    const QStringList &StockLevelLog() const { return FStockLevelLog; }
    // Enters one line by barcode; `lineNr` 0 when the code is not read from a file; messages go to
    // `log` when given, else to the user.
    void ImportData(QString code, int qty, int lineNr, QStringList *log);

    // Writes the advice options into the order's advice properties.
    void GetAdviseControls();
    // Reads the order's advice properties back into the controls; text that is not a JSON object
    // changes nothing.
    void SetAdviseControls();
    // The delivery date saved for the category; the general delivery date without a valid one.
    QDate ReadSavedDelivDate(int catID) const;

    const TPackageList &PackageList();

private:
    struct TBarcode {
        int PLU = 0, PackageID = 0, Qty = 0;
    };
    // A category box of the first step with its category and delivery date.
    struct TCategoryBox {
        TAdviceBox Box;
        int Category;
        QDate Date;
    };
    std::array<TCategoryBox, 3> CategoryBoxes() const;
    void ReadBarcodes();
    void SetDeliveryDates();

    TOrderData &FData;
    TProductsList &FProducts;
    TOrderAdviceSettings FSettings;
    IOrderAdviceUser &FUser;
    QHash<QString, TBarcode> FBarcodes;
    bool FBarcodesRead = false;
    std::unique_ptr<TStockRest> FRest;
    QStringList FStockLevelLog;
};

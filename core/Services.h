#pragma once
#include "foundation/Money.h"

#include <QList>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class IPublishedObject;
class QWidget;
class TProductInfo;

// The services features give the core and each other, and the notices several of them hear: one
// typed slot each, reached through Services(). A feature provides its service from its
// Register...Module() function (or once the object behind it exists); the core and other features
// ask for it and do without when nobody provides it. Main thread only.

// A subscription to a notice; unsubscribes when it goes. Move-only.
class TSubscription {
public:
    TSubscription() = default;
    explicit TSubscription(std::function<void()> cancel) : FCancel(std::move(cancel)) {}
    TSubscription(TSubscription &&other) noexcept : FCancel(std::exchange(other.FCancel, {})) {}
    TSubscription &operator=(TSubscription &&other) noexcept
    {
        if (this != &other) {
            Cancel();
            FCancel = std::exchange(other.FCancel, {});
        }
        return *this;
    }
    TSubscription(const TSubscription &) = delete;
    TSubscription &operator=(const TSubscription &) = delete;
    ~TSubscription() { Cancel(); }

    void Cancel()
    {
        if (FCancel)
            std::exchange(FCancel, {})();
    }

private:
    std::function<void()> FCancel;
};

// A notice with its arguments: subscribers hear it in the order they subscribed.
template <class... Args>
class TNotice {
public:
    using THandler = std::function<void(Args...)>;

    [[nodiscard]] TSubscription Subscribe(THandler handler)
    {
        const int id = ++FState->LastID;
        FState->Handlers.push_back({id, std::move(handler)});
        return TSubscription([state = std::weak_ptr<TState>(FState), id] {
            if (const auto alive = state.lock())
                std::erase_if(alive->Handlers, [id](const auto &entry) { return entry.ID == id; });
        });
    }
    // False when nobody listens.
    bool Notify(Args... args) const
    {
        // A copy: a subscriber may come or go while it is told.
        const auto handlers = FState->Handlers;
        for (const auto &entry : handlers)
            entry.Handler(args...);
        return !handlers.empty();
    }
    bool HasSubscribers() const { return !FState->Handlers.empty(); }

private:
    struct TEntry {
        int ID;
        THandler Handler;
    };
    struct TState {
        int LastID = 0;
        std::vector<TEntry> Handlers;
    };
    std::shared_ptr<TState> FState = std::make_shared<TState>();
};

// A service slot: one provider at a time.
template <class Service>
class TService {
public:
    // Replaces the provider (none: withdraws it).
    void Provide(std::shared_ptr<Service> service) { FService = std::move(service); }
    Service *Get() const { return FService.get(); }
    explicit operator bool() const { return FService != nullptr; }
    Service *operator->() const { return FService.get(); }

private:
    std::shared_ptr<Service> FService;
};

// What a single product seek fills in: the product a page (or a plug-in page) asked for.
struct TProductChoice {
    Money PLU;               // the product number; the seek starts there
    QString Description;     // the long name
    QString Group;           // the group's name; when set on the way in, the seek opens that group
    int VAT = 0;             // the VAT rate ID
    std::array<Money, 8> Price{};   // price levels 1 to 8
};

// The external product editor.
class IProductEditor {
public:
    virtual ~IProductEditor() = default;
    // Edits product `plu`; true when it changed.
    virtual bool EditProduct(int plu) = 0;
};

// The product seek window.
class IProductSeek {
public:
    virtual ~IProductSeek() = default;
    // A single seek; true, with `choice` filled, when the user chose a product.
    virtual bool SelectProduct(TProductChoice &choice) = 0;
    // A multi seek into `list` (the program-wide station filter applies); `includeNotLinked` also
    // offers products not linked to the menu planner. True when the user chose.
    virtual bool SelectProductList(QList<TProductInfo *> &list, bool includeNotLinked) = 0;
};

// What the core's dialogs learn of a product by its number.
struct TProductFacts {
    int PLU = 0;
    QString Article;
    QString Description;   // the long name
};

// Products by number, for the core's dialogs (the CSV lines of an import).
class IProductLookup {
public:
    virtual ~IProductLookup() = default;
    // The product with that number; false when there is none.
    virtual bool FindProduct(int plu, TProductFacts &facts) = 0;
    // A scanned code cut to the product code the barcode table holds (an in-store price barcode
    // loses its price part; a cut or damaged one comes back empty); other codes come back unchanged.
    virtual QString ProductCode(const QString &barcode) { return barcode; }
};

// The plates of the product list whose ingredients are not valid for this location.
class INotValidIngredients {
public:
    virtual ~INotValidIngredients() = default;
    // 0 while the list is not loaded or has none.
    virtual int PlateCount() = 0;
    // Lists them in their window, modally.
    virtual void ShowPlates() = 0;
};

// The report groups each user may see, kept by the report catalogue in step with the users' groups.
// Each answers the failure's message, empty on success.
class IReportTrust {
public:
    virtual ~IReportTrust() = default;
    // A new user gets the trust that his group's default gives.
    virtual QString SaveNewUser(int groupID, int userID, const QString &dataFolder) = 0;
    // A user moved to another group: his trust becomes that group's default.
    virtual QString ChangeUser(int userID, int groupID, const QString &dataFolder) = 0;
    // An erased user: his own copies of report groups go.
    virtual QString DeleteUser(int userID, const QString &dataFolder) = 0;
};

// What a sale document learns of a client of the clients module.
struct TClientSaleTerms {
    bool HasSalesTerms = false;   // the client carries sales terms (Sales.ini ClientRetailData)
    Money Discount;               // the client discount percentage of those terms
};

// Clients by number, for the libraries linked before the clients module (the sale documents).
class IClientLookup {
public:
    virtual ~IClientLookup() = default;
    // The client of that number in the list of all clients (read from the client table when the
    // list does not hold it yet); false when there is none.
    virtual bool FindClient(int id, TClientSaleTerms &terms) = 0;
};

// Prints a business object (a supplier invoice) through a report template: the report framework's
// document engine, for the libraries linked before it.
class IDocumentPrint {
public:
    virtual ~IDocumentPrint() = default;
    // The preview of `data` printed through the template file, modal; a template that can not be
    // read or printed is shown as its message.
    virtual void PreviewDocument(const QString &templateFile, const IPublishedObject &data, QWidget *parent) = 0;
};

struct TServiceRegistry {
    TService<IProductEditor> ProductEditor;
    TService<INotValidIngredients> NotValidIngredients;
    TService<IProductSeek> ProductSeek;
    TService<IProductLookup> ProductLookup;
    TService<IReportTrust> ReportTrust;
    TService<IClientLookup> ClientLookup;
    TService<IDocumentPrint> DocumentPrint;

    // The product list finished loading, with the number of plates whose ingredients are not
    // valid for this location (0 when none).
    TNotice<int> ProductsLoaded;
    // A till closed the business day (the station that said so): the program ends.
    TNotice<const QString &> DayClose;
    // A data loader's progress: `value` 0 starts a load of `max` steps, -1 ends it, anything else
    // is the step reached.
    TNotice<int, int> LoadingProgress;
};

// The program's registry.
inline TServiceRegistry &Services()
{
    static TServiceRegistry registry;
    return registry;
}

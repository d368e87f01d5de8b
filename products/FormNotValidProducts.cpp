#include "products/FormNotValidProducts.h"

#include "core/AppForm.h"
#include "core/MessageBoxes.h"
#include "foundation/LanguageManager.h"
#include "foundation/qDataSources.h"
#include "platform/os/Exception.h"
#include "platform/report/GridPrint.h"
#include "platform/report/Report.h"
#include "platform/ui/FileDialogs.h"
#include "products/ProductsList.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QEventLoop>
#include <QHeaderView>
#include <QMainWindow>
#include <QMenu>
#include <QScreen>
#include <QToolBar>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

// ---- TNotValidProductFilter ----

void TNotValidProductFilter::SetNotValidProductList(const QList<TProductInfo *> *list)
{
    FNotValidProductList = list;
    FListed.clear();
    if (list)
        for (const TProductInfo *product : *list)
            FListed.insert(product);
}

bool TNotValidProductFilter::Accepted(TProductInfo *product)
{
    if (!product || !FNotValidProductList || !FListed.contains(product))
        return false;
    return TProductFilter::Accepted(product);
}

TNotValidProductFilterController::TNotValidProductFilterController()
    : TProductFilterController(std::make_unique<TNotValidProductFilter>())
{
}

// ---- TFormNotValidProducts ----

namespace {

QString XlsxFileName(const QString &fileName)
{
    return fileName.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive) ? fileName : fileName + QStringLiteral(".xlsx");
}

} // namespace

TFormNotValidProducts::TFormNotValidProducts(QWidget *owner, const QList<TProductInfo *> *list)
    : TFormWithProductFilters(owner), FNotValidProductList(list)
{
    setObjectName(QStringLiteral("FormNotValidProducts"));
    setWindowFlag(Qt::Window, true);
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(Translate(QStringLiteral("Not valid products")));

    BarManager = new QToolBar(DockingManager());
    BarManager->setObjectName(QStringLiteral("BarManager"));
    BarManager->setMovable(false);
    BarManager->setToolButtonStyle(Qt::ToolButtonTextOnly);
    DockingManager()->addToolBar(Qt::TopToolBarArea, BarManager);
    SaveAction = BarManager->addAction(Translate(QStringLiteral("&Close")));
    SaveAction->setObjectName(QStringLiteral("SaveAction"));
    SaveAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    connect(SaveAction, &QAction::triggered, this, &QWidget::close);
    ExportAction = BarManager->addAction(Translate(QStringLiteral("Export")));
    ExportAction->setObjectName(QStringLiteral("ExportAction"));
    connect(ExportAction, &QAction::triggered, this, &TFormNotValidProducts::Export);

    // Every product of the program's list; the filter narrows it to the listed ones.
    FDataSource = std::make_unique<TqDataSourceEx>(ProductsList());
    FDataSource->SetColumns({
        {.Tag = 1, .Caption = Translate(QStringLiteral("PLU")), .Kind = TqColumnKind::Integer, .Alignment = Qt::AlignRight | Qt::AlignVCenter},
        {.Tag = 2, .Caption = Translate(QStringLiteral("Products_Article"))},
        {.Tag = 3, .Caption = Translate(QStringLiteral("Description"))},
    });
    cxProductGrid = new QTreeView(MainDockPanel());
    cxProductGrid->setObjectName(QStringLiteral("cxProductGrid"));
    cxProductGrid->setRootIsDecorated(false);
    cxProductGrid->setUniformRowHeights(true);
    cxProductGrid->setAlternatingRowColors(true);
    cxProductGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxProductGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxProductGrid->setSortingEnabled(true);
    cxProductGrid->setModel(FDataSource.get());
    cxProductGrid->sortByColumn(-1, Qt::AscendingOrder);
    // The heads' menu shows and hides columns.
    QHeaderView *header = cxProductGrid->header();
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QWidget::customContextMenuRequested, this, [this, header](const QPoint &at) {
        QMenu menu;
        for (int column = 0; column < header->count(); ++column) {
            QAction *item = menu.addAction(FDataSource->headerData(column, Qt::Horizontal).toString());
            item->setCheckable(true);
            item->setChecked(!header->isSectionHidden(column));
            // The last shown column stays.
            item->setEnabled(header->isSectionHidden(column) || header->count() - header->hiddenSectionCount() > 1);
            connect(item, &QAction::toggled, header, [header, column](bool shown) { header->setSectionHidden(column, !shown); });
        }
        menu.exec(header->mapToGlobal(at));
    });
    auto *layout = new QVBoxLayout(MainDockPanel());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(cxProductGrid);
    resize(869, 673);
}

TFormNotValidProducts::~TFormNotValidProducts()
{
    // The grid and the controller let go of the source before it goes.
    cxProductGrid->setModel(nullptr);
    if (TProductFilterController *controller = ProductFilterController())
        controller->SetDataSource(nullptr);
    FDataSource.reset();
}

std::unique_ptr<TCustomFilterController> TFormNotValidProducts::GetFilterControllerClass()
{
    return std::make_unique<TNotValidProductFilterController>();
}

void TFormNotValidProducts::PrepareFilterController(TCustomFilterController &controller)
{
    static_cast<TNotValidProductFilterController &>(controller).NotValidProductFilter().SetNotValidProductList(FNotValidProductList);
    TFormWithProductFilters::PrepareFilterController(controller);
}

void TFormNotValidProducts::AfterConstruction()
{
    setWindowTitle(GetFormCaption());
    TFormWithProductFilters::AfterConstruction();
    if (TProductFilterController *controller = ProductFilterController())
        controller->SetDataSource(FDataSource.get());
    cxProductGrid->resizeColumnToContents(0);
    cxProductGrid->resizeColumnToContents(1);
}

void TFormNotValidProducts::ShowModal()
{
    const QWidget *centre = AppForm() ? static_cast<const QWidget *>(AppForm()) : QApplication::activeWindow();
    const QRect area = centre ? centre->frameGeometry() : (screen() ? screen()->availableGeometry() : QRect());
    if (area.isValid()) {
        resize(std::min(width(), area.width()), std::min(height(), area.height()));
        move(area.center() - rect().center());
    }
    QEventLoop loop;
    FModalLoop = &loop;
    show();
    loop.exec();
    FModalLoop = nullptr;
}

void TFormNotValidProducts::closeEvent(QCloseEvent *event)
{
    TFormWithProductFilters::closeEvent(event);
    if (event->isAccepted() && FModalLoop)
        FModalLoop->quit();
}

void TFormNotValidProducts::ExportTo(const QString &fileName) const
{
    ExportGrid(*FDataSource, XlsxFileName(fileName), TReportExportFormat::Xlsx, windowTitle());
}

void TFormNotValidProducts::Export()
{
    const QString fileName = FileDialogs::SaveFileName(this, FileDialogs::TFileKind::Spreadsheet, Translate(QStringLiteral("Export")),
                                                        QStringLiteral("plate list.xlsx"), Translate(QStringLiteral("Excel file")) + QStringLiteral("(*.xlsx)"));
    if (fileName.isEmpty())
        return;
    try {
        ExportTo(fileName);
        QDesktopServices::openUrl(QUrl::fromLocalFile(XlsxFileName(fileName)));
    } catch (const Exception &error) {
        MessageBoxes::ShowError(error.Message(), MessageBoxes::OkButton);
    }
}

TFormNotValidIngredients::TFormNotValidIngredients(QWidget *owner, const QList<TProductInfo *> *list)
    : TFormNotValidProducts(owner, list)
{
}

QString TFormNotValidIngredients::GetFormCaption() const
{
    return Translate(QStringLiteral("Plates containing not valid ingredients"));
}

TFormNotValidPromotionProducts::TFormNotValidPromotionProducts(QWidget *owner, const QList<TProductInfo *> *list)
    : TFormNotValidProducts(owner, list)
{
}

QString TFormNotValidPromotionProducts::GetFormCaption() const
{
    return Translate(QStringLiteral("Not valid products used in promotions"));
}

int NotValidPlateCount()
{
    // Never waits for the loader: asked when the main window opens too.
    const TProductsList *list = LoadingProductsList();
    const QList<TProductInfo *> *plates = list && list->Loaded() ? list->PlatesWithNotValidIngredients() : nullptr;
    return plates ? int(plates->size()) : 0;
}

void ShowNotValidIngredients()
{
    if (NotValidPlateCount() == 0)
        return;
    TFormNotValidIngredients form(nullptr, LoadingProductsList()->PlatesWithNotValidIngredients());
    form.AfterConstruction();
    form.ShowModal();
}

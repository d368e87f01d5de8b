/*
 * Builds a page that lists products with their prices per level for the concepts ticked in a tree.
 * The ticks go to the product source, which the row model reads directly and through the group
 * source, and the grid shows the model's rows. The constructor wires these parts and ticks a first
 * concept; AfterConstruction then attaches the filter and restores the stored settings, and the
 * destructor stores the check boxes and takes the parts down in dependency order. Colours, their
 * stored names and the cell styles are tied together by one table, which the preference shapes
 * follow by index.
 */
#include "products/FormConceptPrices.h"

#include "core/DravikData.h"
#include "core/PosList.h"
#include "core/ViewLayout.h"
#include "foundation/LanguageManager.h"
#include "foundation/QBits.h"
#include "foundation/classConceptList.h"
#include "products/GroupsList.h"
#include "products/LocationPrices.h"
#include "products/PriceGridSources.h"
#include "products/ProductsList.h"

#include <QCheckBox>
#include <QDockWidget>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QSplitter>
#include <QVBoxLayout>

// Levels count from 1 but the names are stored from 0, so level 3 reads PriceLevel[2]. A name of
// blanks only counts as unset, and so does every name while no data is loaded.
QString PriceLevelCaption(int level)
{
    const TDravikData *data = DravikData();
    const QString name = data ? data->PriceLevel[size_t(level - 1)].trimmed() : QString();
    return name.isEmpty() ? QStringLiteral("PRICE LEVEL %1").arg(level) : name;
}

QColor LoadPageColor(const TTallricForm &page, const QString &name, const QColor &fallback)
{
    if (!DravikData())
        return fallback;
    // A stored text that names no colour makes an invalid QColor, which selects the fallback.
    const QColor colour(page.LoadFormVariable(name + QStringLiteral("Color")));
    return colour.isValid() ? colour : fallback;
}

void StorePageColor(const TTallricForm &page, const QString &name, const QColor &colour)
{
    // The colour is kept as "#rrggbb", which the QColor constructor in LoadPageColor reads back:
    // QColor(0, 0, 192) becomes "#0000c0". Transparency is not kept.
    if (DravikData())
        page.StoreFormVariable(name + QStringLiteral("Color"), colour.name());
}

namespace FormConceptPricesDetail {

// Label is the caption to translate, Name the stem of the storage key, and Style the index into
// the model's Styles. Background decides whether the colour fills the cell or paints its text.
struct TConceptShapeDef {
    const char *Label;
    const char *Name;
    int Style;
    QColor Colour;
    bool Background;
};
// The order matters: shapes are added to the preferences in this order, and their index is used to
// look up the row here again. Changing a Name loses the colours users have stored under it.
const TConceptShapeDef ConceptShapes[] = {
    {"Default product price", "DefaultPrice", cpsDefaultPrice, QColor(Qt::black), false},
    {"Concept price", "ConceptPrice", cpsConceptPrice, QColor(0, 0, 192), false},
    {"Different price", "DifferentPrice", cpsDifferentPrice, QColor(255, 224, 160), true},
};

// The concept this station sells under: its own, else the installation's default.
int StationConcept()
{
    // Gives -1 without data. A station that is not found, or whose ConceptID is 0 or less, falls
    // through to the default, which may itself be no usable ID, so the caller checks the range.
    const TDravikData *data = DravikData();
    if (!data)
        return -1;
    if (const TPosList *stations = data->PosStations())
        if (const TPosInfo *station = stations->Find(data->StationID); station && station->ConceptID > 0)
            return station->ConceptID;
    return data->DefaultConceptId;
}

} // namespace FormConceptPricesDetail

using namespace FormConceptPricesDetail;

TFormConceptPrices::TFormConceptPrices(QWidget *owner) : TFormWithProductFilters(owner)
{
    setObjectName(QStringLiteral("FormConceptPrices"));
    FProductDataSource = std::make_unique<TProductDataSource>(ProductsList());
    FGroupDataSource = std::make_unique<TProductGroupDataSource>(*FProductDataSource, GroupsList());
    FModel = std::make_unique<TPriceRows>(*FProductDataSource, FGroupDataSource.get());
    // The rows are built once, with the columns and the station's concept.
    const TPriceRows::THold building(*FModel);

    std::vector<TPriceGridColumn> columns = {
        {.GroupTag = 1, .ProductTag = 1, .Format = {.Caption = Translate(QStringLiteral("PLU")), .Kind = TqColumnKind::Integer}},
        {.ProductTag = 2, .Format = {.Caption = Translate(QStringLiteral("Article"))}},
        {.GroupTag = 2, .ProductTag = 3, .Format = {.Caption = Translate(QStringLiteral("Description"))}},
    };
    std::vector<TPriceGridBand> bands = {{QString(), {0, 1, 2}}};
    for (int level = 1; level <= PriceLevelCount; ++level) {
        // Taken before the pair is added, so the band can name both columns. Level 1 gets columns
        // 3 and 4 with tags CONCEPT_PRICE_ITEM and CONCEPT_PRICE_ITEM + 1; level 2 gets columns 5
        // and 6 with + 2 and + 3.
        const int first = int(columns.size());
        for (const bool withVat : {true, false})
            columns.push_back({.ProductTag = CONCEPT_PRICE_ITEM + 2 * (level - 1) + (withVat ? 0 : 1),
                               .Format = {.Caption = Translate(withVat ? QStringLiteral("incl. VAT") : QStringLiteral("excl. VAT")),
                                          .Kind = TqColumnKind::Money},
                               .ProductEditable = true});
        bands.push_back({PriceLevelCaption(level), {first, first + 1}});
    }
    DifferentColumn = int(columns.size());
    columns.push_back({.ProductTag = DIFFERENT_HIDDEN_TAG, .Format = {.Caption = Translate(QStringLiteral("Is Different")), .Kind = TqColumnKind::Flag}});
    // This band must stay the last one, since SetShowDifferent finds it by that position.
    bands.push_back({QString(), {DifferentColumn}, false});
    FModel->SetPriceColumns(std::move(columns));
    FModel->StyleOf = [this](const TqObject &object, bool isGroup, int tag) { return CellStyleOf(object, isGroup, tag); };

    ConceptTree = new TFrameConceptCheckTree(nullptr, &ConceptList());
    ConceptTree->setObjectName(QStringLiteral("ConceptTree"));
    GroupedBox = new QCheckBox(Translate(QStringLiteral("Grouped")));
    GroupedBox->setObjectName(QStringLiteral("GroupedBox"));
    ShowDifferentBox = new QCheckBox(Translate(QStringLiteral("Show 'Different' Column")));
    ShowDifferentBox->setObjectName(QStringLiteral("ShowDifferentBox"));
    Grid = new TPriceGridView;
    Grid->setObjectName(QStringLiteral("ConceptPricesGrid"));
    Grid->SetModel(FModel.get());
    Grid->SetBands(std::move(bands));
    Grid->TreeView()->header()->resizeSection(2, 220);
    Grid->TreeView()->header()->hideSection(1);   // the article: hidden until a stored layout shows it

    auto *right = new QWidget;
    auto *top = new QHBoxLayout;
    top->addWidget(GroupedBox);
    top->addWidget(ShowDifferentBox);
    top->addStretch(1);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addLayout(top);
    rightLayout->addWidget(Grid, 1);
    auto *splitter = new QSplitter(MainDockPanel());
    splitter->addWidget(ConceptTree);
    splitter->addWidget(right);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({180, 900});
    auto *layout = new QVBoxLayout(MainDockPanel());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);

    ColorShapes = new TPriceColorShapes;
    for (const TConceptShapeDef &shape : ConceptShapes)
        ColorShapes->AddShape(Translate(QString::fromLatin1(shape.Label)), shape.Colour);
    ColorShapes->OnColorChosen = [this](int index, const QColor &colour) {
        StorePageColor(*this, QString::fromLatin1(ConceptShapes[index].Name), colour);
        ApplyColors();
    };
    PreferencesPanel = AddSidePanel(QStringLiteral("PreferencesPanel"), Translate(QStringLiteral("Preferences")), ColorShapes);

    // The station's own concept is ticked at first.
    if (const int own = StationConcept(); own > 0 && own <= ConceptList().MaxConceptId()) {
        TQBits bits(ConceptList().MaxConceptId());
        bits.Reset(0);
        // Bits count from 0 and concept IDs from 1, so concept 3 is bit 2; TickedConcepts reads
        // them the same way.
        bits.SetBit(own - 1, true);
        ConceptTree->LoadBits(bits);
    }
    // The handlers are connected after the first tick is in place, and the direct call to
    // ConceptsChanged below hands that tick to the product source.
    ConceptTree->OnConceptCheckChanged = [this](TFrameConceptCheckTree *) { ConceptsChanged(); };
    connect(GroupedBox, &QCheckBox::toggled, this, &TFormConceptPrices::SetGrouped);
    connect(ShowDifferentBox, &QCheckBox::toggled, this, &TFormConceptPrices::SetShowDifferent);
    ApplyColors();
    ConceptsChanged();
}

// The child widgets are destroyed only later, by the base class, so the grid must let go of the
// model before the model is deleted. The group source goes before the product source it was built
// on.
TFormConceptPrices::~TFormConceptPrices()
{
    StoreFormVariable(QStringLiteral("Grouped"), GroupedBox->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    StoreFormVariable(QStringLiteral("ShowDifferent"), ShowDifferentBox->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    Grid->SetModel(nullptr);
    // The rows go first: the filter's letting go resets the sources.
    FModel.reset();
    if (TProductFilterController *controller = ProductFilterController())
        controller->SetDataSource(nullptr);
    FGroupDataSource.reset();
    FProductDataSource.reset();
}

std::unique_ptr<TCustomFilterController> TFormConceptPrices::GetFilterControllerClass()
{
    return std::make_unique<TSaleProductFilterController>();
}

void TFormConceptPrices::AfterConstruction()
{
    // The filter and the stored grouping rebuild the rows once.
    const TPriceRows::THold building(*FModel);
    TFormWithProductFilters::AfterConstruction();
    if (TProductFilterController *controller = ProductFilterController())
        controller->SetDataSource(FProductDataSource.get());
    if (DravikData()) {
        // A change of state emits toggled, which carries the stored value on to SetGrouped and the
        // model.
        GroupedBox->setChecked(LoadFormVariable(QStringLiteral("Grouped")) == QStringLiteral("1"));
        ShowDifferentBox->setChecked(LoadFormVariable(QStringLiteral("ShowDifferent")) == QStringLiteral("1"));
        for (int index = 0; index < ColorShapes->ShapeCount(); ++index)
            ColorShapes->SetShapeColor(index, LoadPageColor(*this, QString::fromLatin1(ConceptShapes[index].Name), ConceptShapes[index].Colour));
        ApplyColors();
    }
    KeepViewLayout(*Grid->TreeView(), FormName(), {FormName() + QStringLiteral("_Grid")});
    // Called directly because setChecked emits nothing when the box already has the stored state,
    // and after the layout is set up so that the box has the last word on the band.
    SetShowDifferent(ShowDifferentBox->isChecked());
    PreferencesPanel->show();
}

QList<int> TFormConceptPrices::TickedConcepts() const
{
    QList<int> ids;
    const TQBits &bits = ConceptTree->GetBits();
    for (int i = 0; i < ConceptList().Count(); ++i) {
        const int id = ConceptList().Items(i)->ID();
        // An ID beyond the size of the bits counts as not ticked instead of being read out of
        // range. The result follows the order of the concept list.
        if (id > 0 && id <= bits.Size() && bits.GetBit(id - 1))
            ids << id;
    }
    return ids;
}

void TFormConceptPrices::ConceptsChanged()
{
    FProductDataSource->SetSelectedConcepts(TickedConcepts());
}

// Only product cells with a concept price tag get a colour; the upper bound is exclusive.
// ConceptPrice is called for the kind it writes, and its returned price is not used here.
int TFormConceptPrices::CellStyleOf(const TqObject &object, bool isGroup, int tag) const
{
    if (isGroup || tag < CONCEPT_PRICE_ITEM || tag >= CONCEPT_PRICE_DIFFERS_ITEM)
        return 0;
    const auto *product = dynamic_cast<const TProductInfo *>(&object);
    if (!product)
        return cpsDefaultPrice;
    // Integer division joins the two tags of a level: tag 103 gives (3 + 1) / 2 = 2, and tag 104
    // gives (4 + 1) / 2 = 2.
    const int level = (tag - 100 + 1) / 2;
    int kind = pcsNone;
    FProductDataSource->ConceptPrice(*product, level, kind);
    switch (kind) {
    case pcsConceptPrice: return cpsConceptPrice;
    case pcsConceptsDiffer: return cpsDifferentPrice;
    case pcsNone: return cpsDefaultPrice;
    default: return 0;
    }
}

void TFormConceptPrices::SetGrouped(bool grouped)
{
    // Keeps the box in step when the call comes from code. Ticking it re-enters this method
    // through toggled, but the nested call finds the states equal, so it goes no deeper.
    if (GroupedBox->isChecked() != grouped)
        GroupedBox->setChecked(grouped);
    FModel->SetGrouped(grouped);
}

void TFormConceptPrices::SetShowDifferent(bool shown)
{
    if (ShowDifferentBox->isChecked() != shown)
        ShowDifferentBox->setChecked(shown);
    // Worked out only while shown: every product's levels are compared.
    FModel->SetProductTag(DifferentColumn, shown ? DIFFERENT_SHOWN_TAG : DIFFERENT_HIDDEN_TAG);
    Grid->SetBandVisible(int(Grid->Bands().size()) - 1, shown);
}

void TFormConceptPrices::ApplyColors()
{
    for (int index = 0; index < ColorShapes->ShapeCount(); ++index) {
        const TConceptShapeDef &shape = ConceptShapes[index];
        // Just one of the two colours of a style is set, the other keeps its value. Style 0, the
        // plain one, has no shape and is left alone.
        TPriceCellColors &colours = FModel->Styles[shape.Style];
        (shape.Background ? colours.Background : colours.Text) = ColorShapes->ShapeColor(index);
    }
    // The colours are read as the cells paint; the values stay.
    Grid->TreeView()->viewport()->update();
}

// The grid answers for the move and also makes it in Navigate, so both follow the same current
// row.
bool TFormConceptPrices::CanNavigate(int direction) const
{
    return Grid->CanNavigate(direction);
}

void TFormConceptPrices::Navigate(int direction)
{
    Grid->Navigate(direction);
}

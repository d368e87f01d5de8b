#pragma once
#include "reports/analysis/AnalysisReport.h"
#include "reports/framework/DimensionHeader.h"

#include <memory>

// An analysis kind whose cells take shares of the grand totals: at the end of the data every row
// and column cell gets its share of the grand total of its period (the subtotal cube, kept from
// the first data end on), and so does a row's "TOTAL". A combination that received no record
// shows an empty value cell. The kind gives its table of header classes (number 0 is none).
template <class TCell, class TNode>
class TShareCubeReport : public TAnalysisReport {
public:
    void DoDataEnd() override
    {
        if (!FRoot || GetDataValid())
            return;
        if (!FSubtotal)
            FSubtotal = std::make_unique<TNode>(0, nullptr);
        FRoot->CalcSubtotal(*FSubtotal);
        FRoot->CalcPercentage(*FSubtotal);
    }

    // The cube and its grand totals; null before the first run and the first data end.
    const TNode *Root() const { return FRoot.get(); }
    const TNode *Subtotal() const { return FSubtotal.get(); }

protected:
    using TClassOf = const TDimensionClass *(*)(int number);

    TShareCubeReport(TBaseReport *owner, TSelections *viewList, TCubeSelection *form, TReportDataTypeSet kinds,
                     QString scriptName, TClassOf classOf)
        : TAnalysisReport(owner, viewList, form, kinds, std::move(scriptName)), FClassOf(classOf)
    {
    }

    std::unique_ptr<TDimensionHeader> MakeKindHeader(int number, int viewLevel, const QList<int> *labels) override
    {
        const TDimensionClass *dimensionClass = FClassOf(number);
        return dimensionClass ? dimensionClass->Create(viewLevel, labels) : nullptr;
    }
    void NewCube(TDimensionHeader *const *headers) override
    {
        FRoot = headers ? std::make_unique<TNode>(3, headers) : nullptr;
    }
    bool HasCube() const override { return FRoot != nullptr; }
    const TPublishedClass &CellClass() const override { return TCell::Published(); }
    std::unique_ptr<TAnalysisPage> NewPage() override
    {
        auto sources = this->template PageSources<TCell, TNode>();
        sources.Root = FRoot.get();
        sources.SkipMissingCells = true;
        sources.FinishTotal = [this](TCell &sum, int refID) {
            if (FSubtotal)
                sum.Divide(FSubtotal->Value(refID));
        };
        AdjustPage(sources);
        return std::make_unique<TAnalysisPageOf<TCell, TNode>>(std::move(sources));
    }
    // What the kind changes of its page beyond the shared sources.
    virtual void AdjustPage(typename TAnalysisGrid<TCell, TNode>::TSources &) {}

    TNode *Cube() const { return FRoot.get(); }

private:
    TClassOf FClassOf;
    std::unique_ptr<TNode> FRoot;
    std::unique_ptr<TNode> FSubtotal;
};

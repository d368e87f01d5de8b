#pragma once
#include "reports/framework/ReportValue.h"

#include <QList>
#include <memory>

class TReportStream;

// The layout of a cube report: which dimension forms the detail rows, the crossed columns and the
// grouped rows, how each is shown, which totals appear, which values fill the cells and which
// items of each dimension are chosen. Dimensions are indexes into the report kind's table of
// dimension headers; view levels are those of the dimension headers.
//
// Each settings object keeps a stored copy of its layout: Update after loading and saving, Reset
// to undo the user's changes, IsModified to tell whether there are any.
class TReportSettings {
public:
    TReportSettings() : TReportSettings(false) {}
    explicit TReportSettings(bool isCopy);
    virtual ~TReportSettings();
    TReportSettings(const TReportSettings &) = delete;
    TReportSettings &operator=(const TReportSettings &) = delete;

    // Reads a settings stream of any version (see docs/report-framework.md). An empty stream
    // changes nothing; so does a value the stream lacks. A stream cut inside a value, or holding a
    // count larger than its bytes, keeps what was read and is marked damaged.
    void LoadFromStream(TReportStream &stream);
    // Writes the current form (version 2).
    virtual void SaveToStream(TReportStream &stream) const;

    // Copies the eleven layout fields and the six lists (not RefEnabled).
    virtual void Assign(const TReportSettings &source);
    virtual bool Equal(const TReportSettings &source) const;

    // The current layout becomes the stored one.
    void Update();
    // Back to the stored layout.
    void Reset();
    bool IsModified() const;

    bool RefEnabled() const { return FRefEnabled; }
    // Whether the owner's filter has more than one used period; the selection form offers the
    // reference values then.
    void SetRefEnabled(bool value) { FRefEnabled = value; }
    bool IsCopy() const { return FIsCopy; }

    int Detailed = 1;
    int DetailedView = 0;
    int GroupLevel = 0;
    bool RowShowSubtotal = false;
    bool RowShowTotal = false;
    int Crossed = 0;
    int CrossedView = 0;
    bool ColShowTotal = false;
    int Grouped = 0;
    int GroupView = 0;
    bool Landscape = false;
    QList<int> DetailLabelList;
    QList<int> CrossedLabelList;
    QList<int> GroupedLabelList;
    TReportValueList CelValueList;
    TReportValueList RefValueList;
    TReportValueList ComValueList;

protected:
    // Reads the current form from the first layout field on.
    virtual void DoLoadFromStream(TReportStream &stream);
    // A new object of the most derived class; the stored copy is one with `isCopy` set.
    virtual std::unique_ptr<TReportSettings> NewInstance(bool isCopy) const;

private:
    void LoadOldForm(TReportStream &stream, int skipAfterLandscape);
    TReportSettings &Original() const;

    bool FRefEnabled = false;
    bool FIsCopy = false;
    // The stored layout; made on first use (a fresh object holds the layout of creation).
    mutable std::unique_ptr<TReportSettings> FOriginalSettings;
};

// The sales report's settings: the two switches of the sales report on top of the layout.
class TSaleReportSettings : public TReportSettings {
public:
    TSaleReportSettings() : TReportSettings(false) {}
    explicit TSaleReportSettings(bool isCopy) : TReportSettings(isCopy) {}

    void SaveToStream(TReportStream &stream) const override;
    void Assign(const TReportSettings &source) override;
    bool Equal(const TReportSettings &source) const override;

    bool ShowUnsoldProducts() const { return FShowUnsoldProducts; }
    void SetShowUnsoldProducts(bool value) { FShowUnsoldProducts = value; }
    // Stored in the layout's Landscape field.
    bool UseOrderData() const { return Landscape; }
    void SetUseOrderData(bool value) { Landscape = value; }

protected:
    void DoLoadFromStream(TReportStream &stream) override;
    std::unique_ptr<TReportSettings> NewInstance(bool isCopy) const override;

private:
    bool FShowUnsoldProducts = false;
};

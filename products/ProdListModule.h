#pragma once
#include <QList>
#include <QString>
#include <memory>
#include <optional>

class QWidget;
class TCustomProductFilter;
class TReport;
class TReportMemTable;
class TTable;

// One print run of a product list template (the files of "Products/" in the forms folder). The
// template reads the products itself, through its own queries on the DRAVIK database; the module
// gives it the page's filter as variables, the groups of the filtered subtree as
// "GroupsDataset" (GROUP_NAME, NAME, GROUP_ID, LEVEL from 0), and, when rows were selected, prints
// only those products: the band "ProductBand" shows the selected PLUs of "ProductQuery", and the
// other master-data bands and the group headers are left out.
class TProdListModule {
public:
    explicit TProdListModule(QWidget *owner = nullptr);
    ~TProdListModule();
    TProdListModule(const TProdListModule &) = delete;
    TProdListModule &operator=(const TProdListModule &) = delete;

    // Previews (print false) or prints the template for the filter and the selection (none: the
    // whole filter). A missing file is the box "Can not find <path>"; a damaged template is the
    // report layer's error box; either way nothing is printed and the answer is false.
    bool MakeReport(const QString &templatePath, const TCustomProductFilter &filter,
                    const std::optional<QList<int>> &selection, bool print);
    // MakeReport up to the prepared report, without showing or printing it.
    bool PrepareReport(const QString &templatePath, const TCustomProductFilter &filter,
                       const std::optional<QList<int>> &selection);
    TReport &ListReport() { return *FReport; }

    // The group rows for a filter's group, read from `groups` (GROUPS.DBF): the groups of its
    // subtree (every group for 0 or an unknown group) in sorted tree order, levels from 0.
    static std::shared_ptr<TReportMemTable> BuildGroupData(TTable &groups, int groupID);

private:
    QWidget *FOwner;
    std::unique_ptr<TReport> FReport;
};

// A template of the products page's print menu: its caption (the file name up to its first ".")
// and its file.
struct TProductListTemplate {
    QString Caption;
    QString Path;
};
// The ".fr3" files of "Products/" below the forms folder, sorted by caption.
QList<TProductListTemplate> ProductListTemplates();

/*
 * Shows the lines of a product text file in an editable grid and feeds them one by one to an
 * import function. TProdImportModel reads values from the file through a one-row cache and lays
 * the user's edits over them, so the file object itself is not changed. RunImport takes the merged
 * values of each row, calls FImportLine and writes the outcome into the last column. SetFile and
 * SetImportLine belong before RunImport, after which the same button closes the dialog.
 */
#include "products/ProdImportViewer.h"

#include "foundation/LanguageManager.h"
#include "products/ProductExporter.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <map>

// The file's lines as rows: values split when a row is shown, edits kept beside the file.
class TProdImportModel final : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    // A null file leaves a model with no rows and only the error column. The cache must be dropped
    // with the old file, or its last split row would show up under the same row number of the new
    // one.
    void SetFile(const TProductTextFile *file)
    {
        beginResetModel();
        FFile = file;
        FEdits.clear();
        FErrors.assign(file ? size_t(file->LineCount()) : 0, QString());
        FCachedRow = -1;
        endResetModel();
    }
    // The error column follows the header names: with 4 names the values are in columns 0 to 3 and
    // the errors in column 4, so columnCount gives 5.
    int ErrorColumn() const { return int(Header().size()); }
    const QStringList &Header() const
    {
        static const QStringList none;
        return FFile ? FFile->Header : none;
    }

    // The row's values in header order, with the user's edits.
    QStringList Values(int row) const
    {
        QStringList values = FileValues(row);
        // The map is ordered by row, then column, so the edits of row 7 start at {7, 0} or later
        // and the loop ends at the first key of another row. They go into a copy, which leaves the
        // cached file values as they were.
        for (auto it = FEdits.lower_bound({row, 0}); it != FEdits.end() && it->first.first == row; ++it)
            if (it->first.second < values.size())
                values[it->first.second] = it->second;
        return values;
    }
    void SetError(int row, const QString &text)
    {
        FErrors[size_t(row)] = text;
        emit dataChanged(index(row, ErrorColumn()), index(row, ErrorColumn()));
    }

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() || !FFile ? 0 : int(FFile->LineCount()); }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : ErrorColumn() + 1; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
            return {};
        if (index.column() == ErrorColumn())
            return FErrors[size_t(index.row())];
        const auto edit = FEdits.find({index.row(), index.column()});
        if (edit != FEdits.end())
            return edit->second;
        // The reference points into the one-row cache and holds only until another row is asked
        // for. A column past the end of a short line shows as empty.
        const QStringList &values = FileValues(index.row());
        return index.column() < values.size() ? values[index.column()] : QString();
    }
    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        if (!index.isValid() || role != Qt::EditRole || index.column() == ErrorColumn())
            return false;
        FEdits[{index.row(), index.column()}] = value.toString();
        emit dataChanged(index, index);
        return true;
    }
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        const Qt::ItemFlags flags = QAbstractTableModel::flags(index);
        return index.isValid() && index.column() != ErrorColumn() ? flags | Qt::ItemIsEditable : flags;
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        // Row headers come from the base class, which numbers them from 1.
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole || !FFile)
            return QAbstractTableModel::headerData(section, orientation, role);
        return section == ErrorColumn() ? Translate(QStringLiteral("ERRORS")) : FFile->Header.value(section);
    }

private:
    const QStringList &FileValues(int row) const
    {
        // Values are asked for cell by cell, so the cache lets a line be split once for its
        // columns instead of once per cell.
        if (row != FCachedRow) {
            FCachedValues = FFile->Values(row);
            FCachedRow = row;
        }
        return FCachedValues;
    }

    const TProductTextFile *FFile = nullptr;
    std::map<std::pair<int, int>, QString> FEdits;
    std::vector<QString> FErrors;
    // No row has the number -1, so the first request reads the file.
    mutable int FCachedRow = -1;
    mutable QStringList FCachedValues;
};

TProdImportViewer::TProdImportViewer(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(Translate(QStringLiteral("Import product data")));
    resize(900, 500);
    FGrid = new QTableView(this);
    FModel = new TProdImportModel(FGrid);
    FGrid->setModel(FModel);
    FGrid->verticalHeader()->setDefaultSectionSize(FGrid->fontMetrics().height() + 6);
    FGrid->horizontalHeader()->setDefaultSectionSize(110);
    FOk = new QPushButton(Translate(QStringLiteral("Next")), this);
    FCancel = new QPushButton(Translate(QStringLiteral("Cancel")), this);
    FOk->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(FOk);
    buttons->addWidget(FCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(FGrid);
    layout->addLayout(buttons);
    connect(FOk, &QPushButton::clicked, this, [this] {
        if (FImported)
            accept();
        else
            RunImport();
    });
    connect(FCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TProdImportViewer::~TProdImportViewer() = default;

void TProdImportViewer::SetFile(const TProductTextFile &file)
{
    FModel->SetFile(&file);
}

int TProdImportViewer::ErrorColumn() const
{
    return FModel->ErrorColumn();
}

void TProdImportViewer::RunImport()
{
    FOk->setText(Translate(QStringLiteral("Close")));
    FOk->setEnabled(false);
    FCancel->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QStringList header = FModel->Header();
    int failures = 0, warnings = 0;
    for (int row = 0; row < FModel->rowCount(); ++row) {
        QString message;
        // Without an import function each row counts as failed, with an empty message.
        const int result = FImportLine ? FImportLine(header, FModel->Values(row), message) : -1;
        QString text;
        // Failures and warnings are numbered apart: results 0, -1, 2, -1 give an empty cell, *e1,
        // *w1 and *e2. The message goes in with the last arg, so a %1 inside it stays as text.
        if (result < 0)
            text = QStringLiteral("*e%1 - %2").arg(++failures).arg(message.trimmed());
        else if (result > 0)
            text = QStringLiteral("*w%1 - %2").arg(++warnings).arg(message.trimmed());
        FModel->SetError(row, text);
        // Keeps the window painted through a long import without a round per line.
        if (row % 64 == 0)
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    FGrid->resizeColumnToContents(ErrorColumn());
    QApplication::restoreOverrideCursor();
    FImported = true;
    FOk->setEnabled(true);
}

std::function<int(TProdImportViewer &)> &TProdImportViewer::ExecHook()
{
    static std::function<int(TProdImportViewer &)> hook;
    return hook;
}

int TProdImportViewer::Run()
{
    if (ExecHook())
        return ExecHook()(*this);
    return exec();
}

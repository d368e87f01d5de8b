#include "products/ProdImportViewer.h"

#include "foundation/LanguageManager.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

TProdImportViewer::TProdImportViewer(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(Translate(QStringLiteral("Import product data")));
    resize(900, 500);
    FGrid = new QTableWidget(this);
    FGrid->verticalHeader()->setDefaultSectionSize(FGrid->fontMetrics().height() + 6);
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

void TProdImportViewer::SetupGrid(const QStringList &header, int lineCount)
{
    FHeader = header;
    FGrid->clear();
    FGrid->setColumnCount(int(header.size()) + 1);
    QStringList captions = header;
    captions << Translate(QStringLiteral("ERRORS"));
    FGrid->setHorizontalHeaderLabels(captions);
    FGrid->setRowCount(lineCount);
}

int TProdImportViewer::ErrorColumn() const
{
    return int(FHeader.size());
}

void TProdImportViewer::SetLine(int row, const QStringList &values)
{
    const int count = qMin(int(values.size()), int(FHeader.size()));
    for (int c = 0; c < count; ++c)
        FGrid->setItem(row, c, new QTableWidgetItem(values[c]));
    auto *errors = new QTableWidgetItem;
    errors->setFlags(errors->flags() & ~Qt::ItemIsEditable);
    FGrid->setItem(row, ErrorColumn(), errors);
}

void TProdImportViewer::RunImport()
{
    FOk->setText(Translate(QStringLiteral("Close")));
    FOk->setEnabled(false);
    FCancel->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Columns are found by caption: the user may have moved them.
    QList<int> columnOf;
    for (const QString &name : FHeader) {
        int found = -1;
        for (int c = 0; c < ErrorColumn() && found < 0; ++c) {
            const QTableWidgetItem *caption = FGrid->horizontalHeaderItem(c);
            if (caption && caption->text() == name)
                found = c;
        }
        columnOf << found;
    }
    int failures = 0, warnings = 0;
    for (int row = 0; row < FGrid->rowCount(); ++row) {
        QStringList values;
        for (const int column : columnOf) {
            const QTableWidgetItem *cell = column >= 0 ? FGrid->item(row, column) : nullptr;
            values << (cell ? cell->text() : QString());
        }
        QString message;
        const int result = FImportLine ? FImportLine(FHeader, values, message) : -1;
        QString text;
        if (result < 0)
            text = QStringLiteral("*e%1 - %2").arg(++failures).arg(message.trimmed());
        else if (result > 0)
            text = QStringLiteral("*w%1 - %2").arg(++warnings).arg(message.trimmed());
        if (QTableWidgetItem *cell = FGrid->item(row, ErrorColumn()))
            cell->setText(text);
        else
            FGrid->setItem(row, ErrorColumn(), new QTableWidgetItem(text));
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
    FGrid->resizeColumnsToContents();
    if (ExecHook())
        return ExecHook()(*this);
    return exec();
}

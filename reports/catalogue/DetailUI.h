#pragma once
#include "reports/framework/BaseSelection.h"

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;
class QSortFilterProxyModel;
class QTreeView;
class TDetailData;
class TDetailRows;
class TTicketFormater;
class TTicketListBox;
class TTicketObject;

// "Find product": a tool window on top of the report that asks for a product number or a
// description mask and tells its owner which search to run.
class TSeekProdForm : public QDialog {
public:
    enum TSeekMode { smFindNext, smFindAll, smClose };
    using TCallback = std::function<void(TSeekMode mode, qint64 plu, const QString &description)>;

    TSeekProdForm(QWidget *owner, TCallback callback);
    // Shows the window with empty fields.
    void Start();

    QLineEdit *PluEdit() const { return FPlu; }
    QLineEdit *DescriptionEdit() const { return FDescription; }
    QPushButton *FindNextButton() const { return FFindNext; }
    QPushButton *FindAllButton() const { return FFindAll; }
    // Closing (also "Cancel") switches the search filter off and hides the window.
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void Report(TSeekMode mode);

    TCallback FCallback;
    QLineEdit *FPlu = nullptr;
    QLineEdit *FDescription = nullptr;
    QPushButton *FFindNext = nullptr;
    QPushButton *FFindAll = nullptr;
};

// The detail report's form: the grid of tickets, the focused ticket as printed beside it, and
// the commands on the journal.
class TDetailUI : public TBaseSelection {
public:
    explicit TDetailUI(QWidget *owner);
    ~TDetailUI() override;

    // Binds the grid to the report's tickets (none: unbinds).
    void Bind(TDetailData *report);
    TDetailData *Report() const { return FReport; }

    // The focused ticket; none on no row.
    TTicketObject *FocusedTicket() const;
    // Focuses the row of the list's ticket at `index`.
    void FocusTicket(int index);
    // The tickets the grid shows, in its order.
    int RowCount() const;
    TTicketObject *RowTicket(int row) const;
    QTreeView *Grid() const { return FGrid; }
    QSortFilterProxyModel *SortedModel() const;
    TTicketListBox *TicketView() const { return FTicketView; }
    void UpdateActions();

    // The commands.
    void AddClick();
    void ChangeClick();
    void DeleteClick();
    void PreviewClick(bool toPrinter);
    void ExportClick();
    void MarkClick();
    void FindClick();
    // Writes the grid's rows as shown to an .xlsx file and opens it; false when it was not written.
    bool ExportTo(const QString &fileName);
    // The product search: the next row after the focused one with such a product; all rows
    // holding one (no number and no description: every row).
    bool FindNext(qint64 plu, const QString &description);
    void FindAll(qint64 plu, const QString &description);
    TSeekProdForm *SeekForm() const { return FSeekForm; }

    QPushButton *AddButton() const { return FAdd; }
    QPushButton *ChangeButton() const { return FChange; }
    QPushButton *DeleteButton() const { return FDelete; }
    QPushButton *PreviewButton() const { return FPreview; }
    QPushButton *PrintButton() const { return FPrint; }
    QPushButton *ExportButton() const { return FExport; }
    QPushButton *MarkButton() const { return FMark; }
    QPushButton *FindButton() const { return FFind; }

private:
    void ShowFocusedTicket();
    void SeekRequest(TSeekProdForm::TSeekMode mode, qint64 plu, const QString &description);

    TDetailData *FReport = nullptr;
    bool FDateColumnSized = false;   // once: later binds keep what the user dragged
    class TDetailSortModel;
    TDetailSortModel *FSorted = nullptr;
    QTreeView *FGrid = nullptr;
    TTicketListBox *FTicketView = nullptr;
    QScrollBar *FTicketScroll = nullptr;
    std::unique_ptr<TTicketFormater> FFormater;
    TSeekProdForm *FSeekForm = nullptr;
    QPushButton *FAdd = nullptr, *FChange = nullptr, *FDelete = nullptr, *FPreview = nullptr, *FPrint = nullptr;
    QPushButton *FExport = nullptr, *FMark = nullptr, *FFind = nullptr;
};

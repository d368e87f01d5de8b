#pragma once
#include "clients/ClientFilters.h"
#include "clients/Client.h"
#include "clients/ExClientsView.h"

#include <QDate>
#include <QIcon>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>

class QTimer;
class QUrl;
class TExClientSelection;
class TReport;
struct TMailingRows;
enum class TReportExportFormat;

// Page 35, "Selections": a selection of clients built from criteria, by visits or as double
// entries, refined by hand and by mailing list, kept as a selection file, printed (card, list,
// mail labels), exported and used for mailings.
class TExSelectedClientsView : public TExCustomClientsView {
public:
    // The three mailings of the Print menu, in their menu order.
    enum TMailingKind { mkEMail, mkMail, mkSms };
    // The exports of the Print menu's "Export".
    enum TExportKind { ekExcel, ekHtml, ekXml, ekText, ekMailList };

    explicit TExSelectedClientsView(QWidget *owner = nullptr);
    ~TExSelectedClientsView() override;
    static TTallricForm *Create(QWidget *owner) { return new TExSelectedClientsView(owner); }

    void OpenView() override;
    void CloseView() override;
    void Add() override;
    void Delete() override;
    void Seek() override;
    void Print() override;
    TCommandSet AccessibleCommands() const override;
    bool GetCommandEnable(int command) const override;

    // ---- selecting ----
    // "Select...": the "Select clients" dialog over the page's criteria, then the selection.
    void SelectClients();
    // The selection from `source` (0 all clients, 1 the visitors of the period, 2 the current
    // result) with the page's criteria; the list print is titled `title`, with the period under it
    // for the visitors.
    void BuildSelection(int source, const QDate &from, const QDate &to, const QString &title);
    void SelectDoubles(int mask);
    TExClientSelection &ClientSelection() const { return *FClientSelection; }
    // The list print's title.
    QString ListTitle() const { return FListTitle; }

    // ---- erasing ----
    // Out of the selection only; the client stays in the client table.
    void RemoveFromSelection();
    // After confirmation out of the selection and marked deleted in the client table.
    void DeleteFromClientList();

    // ---- selection files ----
    // The selection in the order of the list view; false after telling the user why.
    bool SaveSelection(const QString &fileName, bool join);
    // The clients of the file (after the current ones with `join`); what could not be read is
    // named to the user. False when the file does not open.
    bool LoadSelection(const QString &fileName, bool join);

    // ---- printing ----
    // The mail-label template a Print menu item prints: "MailLabels.fr3" for the item itself
    // (empty `name`), else `name` with the extension ".fr3"; inside the forms folder. Empty when
    // the name is not one file name.
    QString MailLabelFile(const QString &name) const;
    // Prints the labels of the template, or tells that it is missing.
    void PrintMailLabels(const QString &name);
    // The rows of the list as filtered and sorted, as the mail-label print reads them.
    TMailingRows ShownRows() const;
    // The clients of the list view's rows, in the order shown, every group open.
    QList<TClient *> ShownClients() const;
    // The list print: the view under the title "CLIENTS" (or the selection's) on A4.
    void BuildListReport(TReport &report) const;
    void PreviewList();

    // ---- exports ----
    // Writes the list view; raises EReportError when it can not.
    void ExportTo(TExportKind kind, const QString &fileName) const;
    // One line per row shown: full name, address, post code, place, country, nationality,
    // language and mailing type, each followed by ";", CR LF, in the installation's code page.
    // False (with the reason in `errorText`) when the file can not be written.
    bool WriteMailList(const QString &fileName, QString *errorText = nullptr) const;
    // Asks for the file, writes it and opens it on the desktop (but the mail list).
    void Export(TExportKind kind);

    // ---- mailings ----
    // Every file of the folder (not its subfolders), full paths, sorted; none for no folder.
    static QStringList FindTemplates(const QString &folder);
    // The sub-item caption of a template: the file name without its last extension.
    static QString TemplateCaption(const QString &fileName);
    const QStringList &Templates(TMailingKind kind) const { return FTemplates[kind]; }
    // The mailing with template `index` of its list over the selection; nothing for an empty
    // selection or an index that is no template.
    void RunMailing(TMailingKind kind, int index);

    // ---- mailing-list filter ----
    void ApplyMailFilter();
    QTimer *SelectionTimer() const { return FSelectionTimer; }
    TClientFilter &ClientFilter() { return FClientFilter; }

    QMenu *EraseMenu() const { return FEraseMenu; }
    QMenu *SeekMenu() const { return FSeekMenu; }
    QMenu *PrintMenu() const { return FPrintMenu; }
    QAction *SaveSelectionAction() const { return FSaveAction; }
    QAction *MailLabelsAction() const { return FMailLabelsAction; }
    QAction *MailingAction(TMailingKind kind) const { return FMailingActions[kind]; }

    // Opens an exported file; the desktop's program by default.
    std::function<bool(const QUrl &url)> Opener;
    // Prints the labels of a template over the rows; the clients data module's print by default.
    std::function<void(const QString &formName, const TMailingRows &rows)> LabelPrinter;
    // The folder of a mailing run, after the last one.
    QString LastMailingFolder;

protected:
    std::unique_ptr<TCustomFilterController> GetFilterControllerClass() override;
    void MailTreeChanged() override;

private:
    void BuildMenus();
    void BuildMailLabelsMenu();
    void BuildMailingMenus();
    void UpdateSeekMenu();
    void PopupCommandMenu(int command, QMenu *menu);
    void SaveSelectionAs();
    void LoadSelectionFrom();

    std::unique_ptr<TExClientSelection> FClientSelection;
    TClientFilter FClientFilter;
    QTimer *FSelectionTimer = nullptr;
    std::array<QStringList, 3> FTemplates;
    QString FListTitle;
    QMenu *FEraseMenu = nullptr, *FSeekMenu = nullptr, *FPrintMenu = nullptr;
    QAction *FSaveAction = nullptr, *FMailLabelsAction = nullptr;
    std::array<QAction *, 3> FMailingActions{};
    QAction *FMailingSeparator = nullptr;
    QIcon SavedSeekIcon;
    QString SavedAddCaption, SavedSeekCaption;
};

/*
 * Keeps a page of selected clients: it fills a selection list from the selector's criteria, from
 * duplicates or from a file, then edits, prints, exports or mails it. The selection is a list of
 * its own, so removing a client from it leaves the client database alone unless that is asked for.
 * The constructor binds the list, reads the template folders and then builds the menus from them.
 * Whatever refills the list ends in ApplyMailFilter, so the mailing-list tree stays in force.
 * Saving, exports and labels take the clients from the grid's rows, and failures end in a message
 * box.
 */
#include "clients/ExSelectedClientsView.h"

#include "clients/ClientSelection.h"
#include "clients/ClientSelector.h"
#include "clients/ClientsDataEx.h"
#include "clients/SaveSelectionFileName.h"
#include "clients/TallricMailingU.h"
#include "core/DataHelpers.h"
#include "core/DeleteDlg.h"
#include "core/DravikData.h"
#include "core/FrameCustomDataFilter.h"
#include "core/MessageBoxes.h"
#include "foundation/DateTimeFormat.h"
#include "foundation/LanguageManager.h"
#include "foundation/logging.h"
#include "platform/db/CodePage.h"
#include "platform/os/Exception.h"
#include "platform/os/WinPath.h"
#include "platform/report/GridExport.h"
#include "platform/report/GridPrint.h"
#include "platform/report/Report.h"
#include "platform/report/ReportSettings.h"
#include "platform/report/ReportTemplate.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/GridView.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStyle>
#include <QTimer>
#include <QUrl>
#include <algorithm>

namespace SelectedClientsDetail {

// The wait cursor while a command works.
struct TSelectionWaitCursor {
    // Qt keeps override cursors on a stack, so the destructor must undo exactly this one push.
    // Early returns and exceptions are covered, and scopes may nest.
    TSelectionWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TSelectionWaitCursor() { QApplication::restoreOverrideCursor(); }
    // A copy would restore the cursor twice for one override.
    TSelectionWaitCursor(const TSelectionWaitCursor &) = delete;
    TSelectionWaitCursor &operator=(const TSelectionWaitCursor &) = delete;
};

// The text is read as Latin-1, so a literal passed here can not hold UTF-8 characters.
QString Tr(const char *text)
{
    return Translate(QString::fromLatin1(text));
}

// What each export asks for in its save dialog and writes.
struct TExportSpec {
    // The texts are kept untranslated and go through Tr when the dialog opens.
    const char *Title;
    const char *FilterName;
    const char *Extension;
    FileDialogs::TFileKind Kind;
};

// Export indexes this table by TExportKind, so the rows must stay in the order of that enum.
const TExportSpec ExportSpecs[] = {
    {"Export to Excel", "Excel file", "xlsx", FileDialogs::TFileKind::Spreadsheet},
    {"Export to HTML", "HTML file", "html", FileDialogs::TFileKind::Html},
    {"Export to XML", "XML file", "xml", FileDialogs::TFileKind::Xml},
    {"Export to Text", "Text file", "txt", FileDialogs::TFileKind::Text},
    {"Mail list export", "Text file", "txt", FileDialogs::TFileKind::MailList},
};

// Appends the extension unless the name already ends in it, in any case. For "xlsx", "list"
// becomes "list.xlsx", "list.XLSX" stays, and "list.v2" becomes "list.v2.xlsx" because the other
// suffix is kept.
QString WithSelectionExtension(const QString &fileName, const QString &extension)
{
    return QFileInfo(fileName).suffix().compare(extension, Qt::CaseInsensitive) == 0 ? fileName : fileName + u'.' + extension;
}

// Written after each field, the last one included, so a mail list line ends in the separator.
const QString MailListSeparator = QStringLiteral(";");

} // namespace SelectedClientsDetail

using namespace SelectedClientsDetail;

TExSelectedClientsView::TExSelectedClientsView(QWidget *owner) : TExCustomClientsView(owner)
{
    setObjectName(QStringLiteral("TExSelectedClientsView"));
    setWindowTitle(Tr("Selections"));
    // An ordinary page: no station panel, no name filter, no deleted mark.
    FilterPanel()->hide();
    TClientsDataEx *data = ClientsDataEx();
    // No "Card ID" column here, but the second visits count for a period is asked for.
    SetClientList(data->SelectionsList(), false, true);
    FClientSelection = std::make_unique<TExClientSelection>();
    FListTitle = Tr("CLIENTS");

    FSelectionTimer = new QTimer(this);
    // A restart while it runs begins the half second anew, so several quick checks in the tree
    // cause one filtering, 500 ms after the last.
    FSelectionTimer->setSingleShot(true);
    FSelectionTimer->setInterval(500);
    connect(FSelectionTimer, &QTimer::timeout, this, [this] { ApplyMailFilter(); });

    // The two actions that leave the page, opening a file and printing labels, are held as
    // callables. Both are tested before use, so an empty one switches its action off.
    Opener = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    LabelPrinter = [](const QString &formName, const TMailingRows &rows) {
        if (TClientsDataEx *module = ClientsDataEx())
            module->PrintMailLabels(formName, rows);
    };
    // The folders are read once, here. Templates added later do not show up until the page is
    // created again.
    if (const TDravikData *settings = DravikData()) {
        FTemplates[mkEMail] = FindTemplates(settings->EMailTemplatePath);
        FTemplates[mkMail] = FindTemplates(settings->MailTemplatePath);
        FTemplates[mkSms] = FindTemplates(settings->SMSTemplatePath);
    }
    // Must follow the template search: the mailing menus get their items from FTemplates.
    BuildMenus();
}

// The filter handed over by ApplyMailFilter belongs to the page, so the list has to let go of it
// before the page's members are destroyed.
TExSelectedClientsView::~TExSelectedClientsView()
{
    // The list outlives the page: it must not keep the page's filter.
    ClientList().Select(nullptr);
}

// No frame filters take part in this page; its only filter is the one made from the mailing-list
// tree.
std::unique_ptr<TCustomFilterController> TExSelectedClientsView::GetFilterControllerClass()
{
    return nullptr;
}

// ---- menus ----

void TExSelectedClientsView::BuildMenus()
{
    FEraseMenu = new QMenu(this);
    connect(FEraseMenu->addAction(Tr("From selection")), &QAction::triggered, this, [this] { RemoveFromSelection(); });
    connect(FEraseMenu->addAction(Tr("From client list")), &QAction::triggered, this, [this] { DeleteFromClientList(); });

    FSeekMenu = new QMenu(this);
    FSaveAction = FSeekMenu->addAction(Tr("Save selection..."));
    connect(FSaveAction, &QAction::triggered, this, [this] { SaveSelectionAs(); });
    connect(FSeekMenu->addAction(Tr("Load selection...")), &QAction::triggered, this, [this] { LoadSelectionFrom(); });
    // The list can change between two openings, so the state of "Save selection..." is set again
    // each time the menu shows.
    connect(FSeekMenu, &QMenu::aboutToShow, this, [this] { UpdateSeekMenu(); });
    UpdateSeekMenu();

    FPrintMenu = new QMenu(this);
    connect(FPrintMenu->addAction(Tr("Detail")), &QAction::triggered, this, [this] { PrintClient(true); });
    connect(FPrintMenu->addAction(Tr("List")), &QAction::triggered, this, [this] { PreviewList(); });
    FMailLabelsAction = FPrintMenu->addAction(Tr("Mail labels"));
    BuildMailLabelsMenu();
    FPrintMenu->addSeparator();
    QMenu *exports = FPrintMenu->addMenu(Tr("Export"));
    const std::pair<const char *, TExportKind> kinds[] = {
        {"Excel", ekExcel}, {"HTML", ekHtml}, {"XML", ekXml}, {"Text", ekText}, {"Mail list", ekMailList}};
    // The lambda keeps its own copy of the kind, since the loop variable is gone by the time the
    // item is clicked.
    for (const auto &[caption, kind] : kinds)
        connect(exports->addAction(Tr(caption)), &QAction::triggered, this, [this, kind = kind] { Export(kind); });
    FMailingSeparator = FPrintMenu->addSeparator();
    BuildMailingMenus();
}

// Names are split at commas and semicolons, trimmed, and empty ones dropped: "Small; Large," gives
// "Small" and "Large". Without settings there are none.
void TExSelectedClientsView::BuildMailLabelsMenu()
{
    const TDravikData *settings = DravikData();
    QStringList names;
    for (const QString &name : (settings ? settings->MailLabels : QString()).split(QRegularExpression(QStringLiteral("[,;]"))))
        if (!name.trimmed().isEmpty())
            names << name.trimmed();
    // With fewer than two names there is nothing to choose, so the item prints at once. It passes
    // an empty name, which MailLabelFile turns into the default form.
    if (names.size() < 2) {
        connect(FMailLabelsAction, &QAction::triggered, this, [this] { PrintMailLabels({}); });
        return;
    }
    auto *menu = new QMenu(this);
    for (const QString &name : names)
        connect(menu->addAction(name), &QAction::triggered, this, [this, name] { PrintMailLabels(name); });
    FMailLabelsAction->setMenu(menu);
}

void TExSelectedClientsView::BuildMailingMenus()
{
    // Indexed by the mailing kind, as FTemplates and FMailingActions are, so all three depend on
    // the order from mkEMail to mkSms.
    const char *captions[] = {"Send E-Mail", "Send mail", "Send SMS"};
    bool any = false;
    for (int kind = mkEMail; kind <= mkSms; ++kind) {
        auto *menu = new QMenu(this);
        const QStringList &templates = FTemplates[size_t(kind)];
        for (int i = 0; i < templates.size(); ++i) {
            QAction *item = menu->addAction(TemplateCaption(templates[i]));
            item->setData(i);
            // The item remembers a position in FTemplates, not a file name, so the template lists
            // must not be reordered once the menus exist.
            connect(item, &QAction::triggered, this, [this, kind, i] { RunMailing(TMailingKind(kind), i); });
        }
        QAction *action = FPrintMenu->addMenu(menu);
        action->setText(Tr(captions[kind]));
        // A kind without templates is hidden, and the separator above goes too when no kind has
        // one.
        action->setVisible(!templates.isEmpty());
        any = any || !templates.isEmpty();
        FMailingActions[size_t(kind)] = action;
    }
    FMailingSeparator->setVisible(any);
}

void TExSelectedClientsView::UpdateSeekMenu()
{
    FSaveAction->setEnabled(ClientList().Count() > 0);
}

// Opens the menu at the command's button when there is one. The cast in the other branch is needed
// because a bare nullptr would fit both the QAction and the QWidget overload.
void TExSelectedClientsView::PopupCommandMenu(int command, QMenu *menu)
{
    if (QAction *button = GetCommandButton(command))
        PopupMenu(button, menu);
    else
        PopupMenu(static_cast<QWidget *>(nullptr), menu);
}

// ---- commands ----

void TExSelectedClientsView::OpenView()
{
    // The caption is saved before it is replaced, so that CloseView can give the button back as it
    // was found.
    if (QAction *add = GetCommandButton(CMD_ADD)) {
        SavedAddCaption = add->text();
        add->setText(Tr("Select..."));
    }
    if (QAction *seek = GetCommandButton(CMD_SEEK)) {
        SavedSeekIcon = seek->icon();
        SavedSeekCaption = seek->text();
        seek->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
        seek->setText(Tr("File..."));
    }
    FocusFirstClient();
}

void TExSelectedClientsView::CloseView()
{
    // An empty saved caption means OpenView stored nothing, and the button is then left alone
    // instead of being blanked.
    if (QAction *add = GetCommandButton(CMD_ADD); add && !SavedAddCaption.isEmpty())
        add->setText(SavedAddCaption);
    if (QAction *seek = GetCommandButton(CMD_SEEK); seek && !SavedSeekCaption.isEmpty()) {
        seek->setIcon(SavedSeekIcon);
        seek->setText(SavedSeekCaption);
    }
}

TCommandSet TExSelectedClientsView::AccessibleCommands() const
{
    return EditingPageCommands();
}

// Change and Preview need a current client. Add, Erase, Seek and Print stay enabled on an empty
// list, because they open a dialog or a menu whose items check for themselves.
bool TExSelectedClientsView::GetCommandEnable(int command) const
{
    switch (command) {
    case CMD_ADD:
    case CMD_ERASE:
    case CMD_SEEK:
    case CMD_PRINT: return true;
    case CMD_CHANGE:
    case CMD_PREVIEW: return FocusedClient() != nullptr;
    case CMD_QUIT: return TExCustomClientsView::GetCommandEnable(command);
    default: return false;
    }
}

void TExSelectedClientsView::Add()
{
    SelectClients();
}

// Deletes nothing yet: the menu asks whether the client leaves only the selection or the client
// list as well.
void TExSelectedClientsView::Delete()
{
    PopupCommandMenu(CMD_ERASE, FEraseMenu);
}

void TExSelectedClientsView::Seek()
{
    UpdateSeekMenu();
    PopupCommandMenu(CMD_SEEK, FSeekMenu);
}

void TExSelectedClientsView::Print()
{
    PopupCommandMenu(CMD_PRINT, FPrintMenu);
}

// ---- selecting ----

void TExSelectedClientsView::SelectClients()
{
    TClientsDataEx *data = ClientsDataEx();
    if (!data)
        return;
    TClientSelector dialog(*data, this);
    // The criteria live in a member, so the same object goes into the dialog each time. A false
    // result means no selection is to be made, and the list stays as it was.
    if (!dialog.GetSelection(*FClientSelection))
        return;
    // A search for duplicates needs only its mask; the source, period and title of the dialog are
    // not used for it.
    if (FClientSelection->SeekDoubles)
        SelectDoubles(FClientSelection->DoubleMask);
    else
        BuildSelection(dialog.Source(), dialog.VisitFrom(), dialog.VisitTo(), dialog.Title());
}

void TExSelectedClientsView::BuildSelection(int source, const QDate &from, const QDate &to, const QString &title)
{
    TClientsDataEx *data = ClientsDataEx();
    if (!data)
        return;
    FListTitle = title;
    // Only source 1 takes a period into its title, as a second line. From the 1st to the 5th gives
    // both dates joined by a dash; an end that is missing or equal to the start leaves one date.
    if (source == 1 && from.isValid()) {
        FListTitle += u'\n' + ProgramDateText(from);
        if (to.isValid() && to != from)
            FListTitle += QStringLiteral(" - ") + ProgramDateText(to);
    }
    // The work below blocks the event loop, so the page is painted now.
    repaint();
    TSelectionWaitCursor wait;
    TClientList *list = data->GetSelectionSource(source, to, from);
    if (!list)
        return;
    // Begun only after the source is known, so the early return can not leave the grid in an open
    // update. The new contents and the filter then reach it as one change.
    ListView()->BeginUpdate();
    data->CreateSelection(*list, *FClientSelection);
    ApplyMailFilter();
    ListView()->EndUpdate();
    FocusFirstClient();
}

// Works as BuildSelection does, but the data module finds the clients from the mask alone, without
// a source list.
void TExSelectedClientsView::SelectDoubles(int mask)
{
    TClientsDataEx *data = ClientsDataEx();
    if (!data)
        return;
    TSelectionWaitCursor wait;
    ListView()->BeginUpdate();
    data->SelectDoubles(mask);
    ApplyMailFilter();
    ListView()->EndUpdate();
    FocusFirstClient();
}

// ---- erasing ----

void TExSelectedClientsView::RemoveFromSelection()
{
    if (TClient *client = FocusedClient()) {
        // Only the selection loses the client; its record in the client list is not touched. The
        // photo is then shown again for whichever client is current afterwards.
        ClientList().DeleteObject(client);
        ShowFocusedPhoto();
    }
}

void TExSelectedClientsView::DeleteFromClientList()
{
    TClient *client = FocusedClient();
    TClientsDataEx *data = ClientsDataEx();
    if (!client || !data || !CanDelete())
        return;
    TSelectionWaitCursor wait;
    // The selection and the client list are searched separately, so the ID is what links the row
    // here to the record there.
    const int id = client->ID();
    TClient *original = data->ClientList().FindClient(id);
    try {
        // A client already marked deleted is not deleted again, and one missing from the client
        // list is not an error: both just leave the selection below.
        if (original && !original->FIsDeleted)
            data->ClientList().DeleteObject(original);
    } catch (const Exception &error) {
        MessageBoxes::ShowError(CanNotText(QStringLiteral("delete client %1").arg(id), error.Message()), MessageBoxes::CancelButton);
        return;
    }
    // A row another program holds stays as it is, and so does the selection.
    if (original && !original->FIsDeleted) {
        // The deletion can fail without an exception; the unchanged mark is the sign of it.
        // Dropping the client from the selection here would make it look deleted.
        MessageBoxes::ShowError(CanNotText(QStringLiteral("delete client %1").arg(id), Tr("The client table can not be changed.")),
                                MessageBoxes::CancelButton);
        return;
    }
    // Reached only when the client list no longer holds the client as an active one, so the two
    // lists can not disagree after a failure.
    ClientList().DeleteObject(client);
    ShowFocusedPhoto();
}

// ---- selection files ----

QList<TClient *> TExSelectedClientsView::ShownClients() const
{
    // Goes by the grid's records, not by ClientList(), so the result follows the grid's order. A
    // record without a client is skipped.
    QList<TClient *> clients;
    for (int row : ListView()->Rows().NodeRecords(-1))
        if (TClient *client = ListSource().ClientOfRow(row))
            clients << client;
    return clients;
}

// Writes the IDs of the shown clients only; `join` is passed on with them. Returns false after the
// error has been shown, so a caller need not report it.
bool TExSelectedClientsView::SaveSelection(const QString &fileName, bool join)
{
    QList<int> ids;
    for (const TClient *client : ShownClients())
        ids << client->ID();
    QString error;
    TSelectionWaitCursor wait;
    if (SaveSelectionIds(fileName, join, ids, &error))
        return true;
    MessageBoxes::ShowError(error, MessageBoxes::CancelButton);
    return false;
}

bool TExSelectedClientsView::LoadSelection(const QString &fileName, bool join)
{
    TClientsDataEx *data = ClientsDataEx();
    if (!data)
        return false;
    TClientList::TLoadSkipped skipped;
    bool loaded = false;
    {
        // The inner block ends the wait cursor and the grid update before any message box opens.
        TSelectionWaitCursor wait;
        ListView()->BeginUpdate();
        // The file supplies IDs, which are looked up in the full client list. Those not found
        // there are counted in `skipped`.
        loaded = ClientList().LoadFromFile(fileName, join, &data->ClientList(), &skipped);
        ApplyMailFilter();
        ListView()->EndUpdate();
    }
    if (!loaded) {
        MessageBoxes::ShowError(CanNotText(QStringLiteral("load selection %1").arg(fileName), Tr("The file can not be read.")),
                                MessageBoxes::CancelButton);
        return false;
    }
    FocusFirstClient();
    // A damaged file still counts as loaded: what could be read stays in the list and the rest is
    // only reported, for example "2 unknown client IDs, an incomplete client ID at the end".
    QStringList left;
    if (skipped.UnknownIds > 0)
        left << Tr("%1 unknown client IDs").arg(skipped.UnknownIds);
    if (skipped.TrailingBytes > 0)
        left << Tr("an incomplete client ID at the end");
    if (!left.isEmpty())
        MessageBoxes::ShowInformation(Tr("Selection %1 is damaged. Skipped: %2.").arg(QFileInfo(fileName).fileName(), left.join(QStringLiteral(", "))),
                                      MessageBoxes::OkButton);
    return true;
}

void TExSelectedClientsView::SaveSelectionAs()
{
    if (ClientList().Count() == 0)
        return;
    bool join = false;
    const QString fileName = TSaveSelectionFileName::GetSaveSelectionFileName(join, this);
    // An empty name means that no file was chosen.
    if (!fileName.isEmpty())
        SaveSelection(fileName, join);
}

void TExSelectedClientsView::LoadSelectionFrom()
{
    bool join = false;
    const QString fileName = TSaveSelectionFileName::GetLoadSelectionFileName(join, this);
    if (!fileName.isEmpty())
        LoadSelection(fileName, join);
}

// ---- printing ----

QString TExSelectedClientsView::MailLabelFile(const QString &name) const
{
    QString file = QStringLiteral("MailLabels.fr3");
    if (!name.isEmpty()) {
        // The name is one file of the forms folder, never a path.
        if (!WinPath::IsSafeComponent(name))
            return {};
        const QFileInfo info(name);
        // The suffix is replaced or added: "Big" and "Big.frx" both give "Big.fr3". For the
        // second, 7 characters less the 3 of the suffix and the dot leave "Big".
        file = (info.suffix().isEmpty() ? name : name.left(name.size() - info.suffix().size() - 1)) + QStringLiteral(".fr3");
    }
    const TDravikData *settings = DravikData();
    return WinPath::FindNoCase(settings ? settings->FormsPath : QString(), file);
}

void TExSelectedClientsView::PrintMailLabels(const QString &name)
{
    const QString file = MailLabelFile(name);
    if (file.isEmpty() || !QFileInfo(file).isFile()) {
        // A refused name yields no path, so the message shows the name itself; otherwise it shows
        // the path that was looked for.
        const QString shown = file.isEmpty() ? name : file;
        if (file.isEmpty())
            Logger()->Log(QStringLiteral("Mail labels %1: not one file name of the forms folder.").arg(name), ltWarning);
        MessageBoxes::ShowError(Tr("Can not find report ") + shown, MessageBoxes::CancelButton);
        return;
    }
    if (LabelPrinter)
        LabelPrinter(file, ShownRows());
}

TMailingRows TExSelectedClientsView::ShownRows() const
{
    // The list's positions, which the labels read the clients by.
    auto positions = std::make_shared<std::vector<int>>();
    TClientList &list = ClientList();
    // One pass builds the index, which spares a search through the list for each shown client.
    QHash<const TClient *, int> positionOf;
    positionOf.reserve(list.Count());
    for (int i = 0; i < list.Count(); ++i)
        positionOf.insert(list.Client(i), i);
    for (const TClient *client : ShownClients())
        positions->push_back(positionOf.value(client, -1));
    // With A, B, C in the list and C, A shown, the count is 2, row 0 gives 2 and row 1 gives 0. A
    // row out of range gives -1, as does a client not found in the list.
    return {[positions] { return int(positions->size()); },
            [positions](int row) { return row >= 0 && row < int(positions->size()) ? (*positions)[size_t(row)] : -1; }};
}

void TExSelectedClientsView::BuildListReport(TReport &report) const
{
    TGridPrintPage page;
    // Comes first, so that the title, paper and margins set below take precedence over the general
    // page setup.
    SetupDxPrinterPage(page);
    page.ReportTitle = FListTitle;
    // A4 in millimetres, given upright; the orientation is set separately.
    page.PaperSize = {210, 297};
    // Over thirty columns: the long side of the sheet keeps them legible.
    page.Landscape = true;
    page.Margins = {12.7, 12.7, 12.7, 12.7};
    BuildGridViewReport(report, *ListView(), page, {.Expanded = true});
    // The title band exists only once the grid report is built, so its font and height are
    // adjusted afterwards in the finished template.
    for (TReportPage &paper : report.EditTemplate().Pages)
        for (TReportBand &band : paper.Bands)
            if (band.Kind == TBandKind::ReportTitle)
                for (TReportObject &object : band.Objects) {
                    object.Font.setFamily(QStringLiteral("Tahoma"));
                    object.Font.setBold(true);
                    // A title of a period takes its second line.
                    if (FListTitle.contains(u'\n')) {
                        // A title 20 high becomes 40, and its band at least 44. A band that is
                        // already higher keeps its height.
                        object.Rect.setHeight(object.Rect.height() * 2);
                        object.WordWrap = true;
                        band.Height = std::max(band.Height, object.Rect.height() + 4);
                    }
                }
    // The report's own title takes one line, so the period is left out.
    report.SetTitle(FListTitle.section(u'\n', 0, 0));
}

void TExSelectedClientsView::PreviewList()
{
    // Covers building as well as showing, so a failure in either ends in a message and not outside
    // the menu handler.
    try {
        TReport report;
        BuildListReport(report);
        report.ShowPreview(this);
    } catch (const Exception &error) {
        MessageBoxes::ShowError(CanNotText(QStringLiteral("print the list"), error.Message()), MessageBoxes::CancelButton);
    }
}

// ---- exports ----

void TExSelectedClientsView::ExportTo(TExportKind kind, const QString &fileName) const
{
    if (kind == ekMailList) {
        QString error;
        // The failure is turned into an exception, so that Export handles all kinds in one place.
        if (!WriteMailList(fileName, &error))
            throw EReportError(error);
        return;
    }
    // Indexed by the export kind. The mail list has no entry and must have returned above.
    const TReportExportFormat formats[] = {TReportExportFormat::Xlsx, TReportExportFormat::Html, TReportExportFormat::Xml,
                                           TReportExportFormat::Text};
    GridExport::Write(*ListView(), fileName, formats[kind], true, FListTitle.section(u'\n', 0, 0));
}

bool TExSelectedClientsView::WriteMailList(const QString &fileName, QString *errorText) const
{
    // The file is Windows-1252; characters it does not have are written as substitutes, so they do
    // not stop the export.
    const TCodePage &codePage = TCodePage::Windows1252();
    QByteArray bytes;
    for (const TClient *client : ShownClients()) {
        const QString fields[] = {client->GetFullName(),           client->GetValue(31).toString(), client->GetValue(6).toString(),
                                  client->GetValue(5).toString(),  client->GetValue(7).toString(),  client->GetValue(8).toString(),
                                  client->GetValue(9).toString(),  client->GetValue(13).toString()};
        for (const QString &field : fields) {
            // One client is one line, whatever its texts hold.
            QString text = field;
            text.replace(u'\r', u' ').replace(u'\n', u' ');
            bytes += EncodeWithSubstitutes(codePage, text) + MailListSeparator.toLatin1();
        }
        bytes += "\r\n";
    }
    // QSaveFile writes to a temporary file and puts it in place on commit, so a failed export
    // leaves an existing file as it was.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (errorText)
            *errorText = CanNotText(QStringLiteral("write the mail list %1").arg(fileName), file.errorString());
        return false;
    }
    return true;
}

void TExSelectedClientsView::Export(TExportKind kind)
{
    const TExportSpec &spec = ExportSpecs[kind];
    const QString extension = QString::fromLatin1(spec.Extension);
    const QString chosen = FileDialogs::SaveFileName(this, spec.Kind, Tr(spec.Title), {},
                                                      Tr(spec.FilterName) + QStringLiteral(" (*.") + extension + u')');
    if (chosen.isEmpty())
        return;
    const QString fileName = WithSelectionExtension(chosen, extension);
    try {
        // Inside the try block, so the normal cursor is back before the handler shows its message.
        TSelectionWaitCursor wait;
        ExportTo(kind, fileName);
    } catch (const Exception &error) {
        MessageBoxes::ShowError(error.Message(), MessageBoxes::CancelButton);
        return;
    }
    // A mail list is only written, never opened.
    if (kind == ekMailList || !Opener)
        return;
    // Each of the other kinds is opened after writing, but only a spreadsheet that fails to open
    // is reported.
    if (!Opener(QUrl::fromLocalFile(fileName)) && kind == ekExcel)
        MessageBoxes::ShowError(Tr("Can not open ") + fileName, MessageBoxes::CancelButton);
}

// ---- mailings ----

QStringList TExSelectedClientsView::FindTemplates(const QString &folder)
{
    // QDir takes an empty path as the current directory, so without this check its files would be
    // offered as templates.
    if (folder.isEmpty())
        return {};
    QStringList files;
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files, QDir::Name))
        files << dir.filePath(name);
    // The final order decides which index each menu item passes to RunMailing.
    std::sort(files.begin(), files.end());
    return files;
}

QString TExSelectedClientsView::TemplateCaption(const QString &fileName)
{
    // Only the last suffix goes: "Spring.2.html" is shown as "Spring.2".
    return QFileInfo(fileName).completeBaseName();
}

void TExSelectedClientsView::RunMailing(TMailingKind kind, int index)
{
    const QStringList &templates = FTemplates[kind];
    // An empty list makes no mailing, and the index is checked before it is used on the template
    // list.
    if (ClientList().Count() == 0 || index < 0 || index >= templates.size())
        return;
    const TDravikData *settings = DravikData();
    QString folder = settings ? settings->MailOutputPath : QString();
    const QString &templateFile = templates[index];
    try {
        TSelectionWaitCursor wait;
        switch (kind) {
        case mkEMail: TTallricMailing::SendEMail(ClientList(), templateFile, TemplateCaption(templateFile), folder); break;
        case mkMail: TTallricMailing::PrintMail(ClientList(), templateFile, folder); break;
        case mkSms: TTallricMailing::SendSMS(ClientList(), templateFile, folder); break;
        }
        // Reached only when the mailing threw nothing, so after a failure the folder of the
        // previous one stays.
        LastMailingFolder = folder;
    } catch (const Exception &error) {
        MessageBoxes::ShowError(CanNotText(QStringLiteral("make the mailing"), error.Message()), MessageBoxes::CancelButton);
    }
}

// ---- mailing-list filter ----

void TExSelectedClientsView::MailTreeChanged()
{
    // Only starts or restarts the delay; the filtering itself follows in ApplyMailFilter when the
    // timer runs out.
    FSelectionTimer->start();
}

void TExSelectedClientsView::ApplyMailFilter()
{
    // When a command filters directly, a delayed run may still be waiting; stopping it avoids
    // selecting the same list twice.
    FSelectionTimer->stop();
    SelectByMailMasks(FClientFilter);
}

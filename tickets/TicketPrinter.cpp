/*
 * Turns a journal ticket into report pages and sends them to the printer or the preview. The
 * constructor settles the form name, the template and the ticket definition once; a failure there
 * disables the printer, while a failure with a single ticket does not. Prepare converts the ticket
 * to a schema ticket and hands the report two callbacks: ManualBuild picks the bands, and
 * LookupValue supplies the values they name. The callbacks share FTicket and FItem, so FItem must
 * point at the line whose bands are being shown, and be null outside the lines.
 */
#include "tickets/TicketPrinter.h"

#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "foundation/Money.h"
#include "foundation/QIni.h"
#include "foundation/SalesIniData.h"
#include "foundation/logging.h"
#include "platform/os/WinPath.h"
#include "platform/report/Report.h"
#include "tickets/SchemaTicket.h"
#include "tickets/TicketConsts.h"
#include "tickets/TicketFormater.h"
#include "tickets/TicketFormat.h"
#include "tickets/TicketViews.h"

#include <QDir>
#include <QFileInfo>

namespace TicketPrinterImpl {

// An empty folder stays empty; adding the slash would turn it into the root folder.
QString WithSlash(const QString &folder)
{
    return folder.isEmpty() || folder.endsWith(u'/') ? folder : folder + u'/';
}

// Decides whether an optional band is left out: a missing value, a null and text that is no number
// all count as zero. Money is asked through its own type before the conversion to double is tried.
bool IsZeroValue(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return true;
    if (value.metaType() == QMetaType::fromType<Money>())
        return value.value<Money>().IsZero();
    bool ok = false;
    const double number = value.toDouble(&ok);
    return !ok || number == 0;
}

} // namespace TicketPrinterImpl

TTicketPrinterSetup TTicketPrinterSetup::FromProgram()
{
    TTicketPrinterSetup setup;
    // Without a data module the paths stay empty, and the constructor then loads nothing.
    if (const TDravikData *data = DravikData()) {
        setup.IniPath = data->IniPath;
        setup.FormsPath = data->FormsPath;
        setup.ConfigPath = data->ConfigPath;
        setup.StationID = data->StationID;
    }
    return setup;
}

QString TicketControlCodes(QStringView hexPairs)
{
    QString text;
    // An odd last digit is read as a number by itself: "1B4" gives 27 and 4.
    for (qsizetype i = 0; i < hexPairs.size(); i += 2) {
        bool ok = false;
        const uint code = hexPairs.mid(i, 2).toUInt(&ok, 16);
        text += QChar(ok ? char16_t(code) : char16_t(0));
    }
    return text;
}

TTicketPrinter::TTicketPrinter(const TTicketPrinterSetup &setup) : FSetup(setup), frxTicket(std::make_unique<TReport>())
{
    const QString iniFile = WinPath::FindNoCase(TicketPrinterImpl::WithSlash(FSetup.IniPath), QStringLiteral("SALES.INI"));
    // An empty IniPath leaves a bare file name, which could match a file in the current directory.
    // Returning here leaves FLoaded false without an error, so later print calls do nothing.
    if (FSetup.IniPath.isEmpty() || !QFileInfo(iniFile).isFile())
        return;
    FLoaded = true;
    QString form;
    try {
        TQIniFile ini(iniFile);
        // The station's own section wins over the common one: station 3 reads POS3 first, then
        // SALES.
        const QString station = QStringLiteral("POS%1").arg(FSetup.StationID);
        form = ini.ReadString(station, QStringLiteral("Ticketprint"), QString()).trimmed();
        if (form.isEmpty())
            form = ini.ReadString(QStringLiteral("SALES"), QStringLiteral("Ticketprint"), QString()).trimmed();
        if (form.isEmpty()) {
            form = QStringLiteral("TicketPrint.fr3");
            ini.WriteString(QStringLiteral("SALES"), QStringLiteral("Ticketprint"), form);
            ini.UpdateFile();
        }
    } catch (const Exception &e) {
        FHasErrors = true;
        Fail(CanNotText(QStringLiteral("read %1").arg(iniFile), e.Message()));
        return;
    }
    // Kept for LookupValue too, which uses the form name to find the form's settings.
    FFormName = form;
    // A failed template ends the setup, so the user gets one error box and not a second one for
    // the definition.
    if (!LoadTemplate(form))
        return;
    LoadTicketDef(WinPath::FindNoCase(TicketPrinterImpl::WithSlash(FSetup.ConfigPath), QStringLiteral("TicketDef.xsd")));
}

TTicketPrinter::~TTicketPrinter() = default;

// Reports only. Callers set FHasErrors themselves when the failure must disable the printer for
// good.
void TTicketPrinter::Fail(const QString &reason)
{
    const QString text = CanNotText(QStringLiteral("print ticket"), reason);
    Logger()->LogError(text);
    MessageBoxes::ShowError(text, MessageBoxes::CancelButton);
}

bool TTicketPrinter::LoadTemplate(const QString &name)
{
    // The template is a file of the forms folder, never a path of its own.
    const QString forms = TicketPrinterImpl::WithSlash(FSetup.FormsPath);
    const bool safe = WinPath::IsSafeComponent(name);
    const QString file = safe ? WinPath::FindNoCase(forms, name) : forms + name;
    try {
        // Thrown inside the try so that a refused name is reported and sets FHasErrors just like a
        // file that fails to load.
        if (!safe)
            throw EReportError(QStringLiteral("the template must be a file of the forms folder"));
        frxTicket->LoadFromFile(file);
    } catch (const Exception &e) {
        FHasErrors = true;
        Fail(QStringLiteral("Can not load print form %1: %2").arg(file, e.Message()));
        return false;
    }
    return true;
}

// Copies the four line types and their direct children, with the children's tags, out of the
// temporary schema tree. The copy is moved into FTicketDef only when all four were found, so the
// member is either complete or null.
bool TTicketPrinter::LoadTicketDef(const QString &fileName)
{
    TqmTree tree;
    QString error;
    auto def = std::make_unique<TqmTree>();
    bool ok = ReadTicketSchema(fileName, tree, &error);
    if (ok) {
        for (const char *type : {"THeader", "TTicketItem", "TProductItem", "TPaymentItem"}) {
            const TqmTreeItem *found = tree.FindItem(QLatin1String(type));
            if (!found) {
                ok = false;
                error = QStringLiteral("%1: the type %2 is missing").arg(fileName, QLatin1String(type));
                break;
            }
            TqmTreeItem *to = def->AddItem(found->Caption);
            for (int i = 0; i < found->Count(); ++i)
                to->AddItem(found->Items(i)->Caption)->Tag = found->Items(i)->Tag;
        }
    }
    if (ok) {
        FTicketDef = std::move(def);
    } else {
        FHasErrors = true;
        Fail(QStringLiteral("Can not load ticket definition. %1").arg(error));
    }
    return ok;
}

bool TTicketPrinter::Prepare(TCustomTicketContext &ticket)
{
    if (!CanPrint())
        return false;
    auto schemaTicket = std::make_unique<TSchemaTicket>(WinPath::FindNoCase(TicketPrinterImpl::WithSlash(FSetup.ConfigPath), QStringLiteral("TicketDef.xsd")));
    try {
        QByteArray document;
        TContextView(ticket).SaveToXML(document, *FTicketDef);
        schemaTicket->Load(document);
    } catch (const Exception &e) {
        Fail(e.Message());   // this ticket failed; the printer still works
        return false;
    }
    // Replaced only after the new ticket has loaded. FItem is cleared with it because a build that
    // threw may have left it pointing into the ticket destroyed here.
    FTicket = std::move(schemaTicket);
    FItem = nullptr;
    // Both callbacks hold this printer's address, which stays valid because the class cannot be
    // copied.
    frxTicket->SetValueLookup([this](const QString &name, QVariant &value) { return LookupValue(name, value); });
    frxTicket->SetManualBuild([this](TReport &report) { ManualBuild(report); });
    try {
        frxTicket->Prepare();
    } catch (const Exception &e) {
        Fail(e.Message());
        return false;
    }
    return true;
}

void TTicketPrinter::Print(bool toPrinter, TCustomTicketContext &ticket, QWidget *parent)
{
    // Prepare has already shown its own errors, and a printer that cannot print stays silent.
    if (!Prepare(ticket))
        return;
    try {
        frxTicket->PrintOrPreview(toPrinter, parent);
    } catch (const Exception &e) {
        Fail(e.Message());
    }
}

bool TTicketPrinter::ShowBandByTag(TReport &report, int tag)
{
    // A form need not have every band. A missing one is no error: false lets ManualBuild try
    // another tag or skip the line.
    const TReportBand *band = report.BandByTag(tag);
    if (!band)
        return false;
    FShownBands << band->Name;
    report.ShowBand(*band);
    return true;
}

// The header band of a code for this kind of ticket: per ticket type and sale type, per sale type,
// or one for all.
int TTicketPrinter::ContextBandTag(TReport &report, int code) const
{
    const int t = FTicket->GetValue(QStringLiteral("TicketType")).toInt();
    const int s = FTicket->GetValue(QStringLiteral("TicketSaleType")).toInt();
    // A tag that works out to 0 stands for N_CODE_FIRSTLINE, and that tag ends the search even
    // when the form has no such band.
    const auto orCode = [code](qint64 tag) { return tag == 0 ? N_CODE_FIRSTLINE : int(tag); };
    int tag = orCode(code + (qint64(t) * 1000 + s) * 10000);
    if (report.BandByTag(tag) || tag == N_CODE_FIRSTLINE)
        return tag;
    // The first remainder drops the ticket type, the second the hundreds of the sale type. Type 2,
    // sale type 3 and code 5 try 20030005, then 30005, and end with the plain 5.
    for (int modulo : {10000000, 1000000}) {
        tag = orCode(tag % modulo);
        if (report.BandByTag(tag) || tag == N_CODE_FIRSTLINE)
            return tag;
    }
    return code;
}

void TTicketPrinter::ManualBuild(TReport &report)
{
    FShownBands.clear();
    FItem = nullptr;
    ShowBandByTag(report, ContextBandTag(report, N_CODE_FIRSTLINE));
    ShowBandByTag(report, ContextBandTag(report, N_CODE_SECONDLN));
    bool productHeader = false;
    for (int i = 0; i < FTicket->Count(); ++i) {
        const TTicketItem *item = FItem = FTicket->GetItems(i);
        const int code = item->GetValue(QStringLiteral("_CODE")).toInt();
        // Shown at most once, ahead of the first line that belongs under it, even if that line
        // turns out to have no band of its own.
        if (!productHeader && (item->ItemType() == itProduct || code == N_CODE_QTY_SET_PROMO || code == N_CODE_COURSE || code == N_CODE_AMOUNT_SET_PROMO)) {
            productHeader = true;
            ShowBandByTag(report, BAND_PRODUCT_HEADER);
        }
        // A code without its own band falls back to its last three digits, so 2105 can use band
        // 105. When neither exists, the line is left out together with its detail bands.
        if (!ShowBandByTag(report, code) && !ShowBandByTag(report, code % 1000))
            continue;
        if (item->ItemType() == itProduct) {
            if (!TicketPrinterImpl::IsZeroValue(item->GetValue(QStringLiteral("Wight"))))
                ShowBandByTag(report, BAND_PDOD_WIGHT);
            if (!TicketPrinterImpl::IsZeroValue(item->GetValue(QStringLiteral("ProductDiscount"))))
                ShowBandByTag(report, BAND_PDOD_DISCOUNT);
            if (!TicketPrinterImpl::IsZeroValue(item->GetValue(QStringLiteral("_PR_DISC"))) && item->GetValue(QStringLiteral("_PR_TYPE")).toInt() < 3)
                ShowBandByTag(report, BAND_PDOD_PROMOTION);
        }
        // These amounts come from the ticket, not from the subtotal line. The common discount band
        // follows the specific ones and appears once even when both discounts apply.
        if (code == N_CODE_SUBTOTAL) {
            const bool ticketDiscount = !TicketPrinterImpl::IsZeroValue(FTicket->GetValue(QStringLiteral("TicketDiscount")));
            const bool clientDiscount = !TicketPrinterImpl::IsZeroValue(FTicket->GetValue(QStringLiteral("ClientDiscount")));
            if (ticketDiscount)
                ShowBandByTag(report, BAND_SUBTOTAL_TICKET_DISCOUNT);
            if (clientDiscount)
                ShowBandByTag(report, BAND_SUBTOTAL_CLIENT_DISCOUNT);
            if (ticketDiscount || clientDiscount)
                ShowBandByTag(report, BAND_SUBTOTAL_DISCOUNT);
        }
    }
    // Cleared before the closing band, so plain names there do not pick up values of the last
    // line.
    FItem = nullptr;
    ShowBandByTag(report, ContextBandTag(report, N_CODE_LASTLINE));
}

// Names starting with "::" read the ticket, other plain names the current line. The result is true
// in every case, so an unknown name prints as empty text.
bool TTicketPrinter::LookupValue(const QString &name, QVariant &value) const
{
    if (name.startsWith(QLatin1String("##"))) {
        value = TicketControlCodes(QStringView(name).mid(2));
        return true;
    }
    if (name.startsWith(QLatin1String("::")))
        value = FTicket ? TicketReportValue(FTicket->GetValue(name.mid(2))) : QVariant();
    else
        value = FItem ? TicketReportValue(FItem->GetValue(name)) : QVariant();
    // An empty result falls back to the form's settings, looked up under the full name with any
    // "::" still in front. A value that reads "0" is not empty and stands.
    if (!value.isValid() || value.toString().isEmpty()) {
        const ISalesIniData *settings = getIniData();
        const QString setting = settings ? settings->GetFormSectionValue(FFormName, name) : QString();
        value = setting.isEmpty() ? QVariant(QString()) : QVariant(setting);
    }
    return true;
}

bool PrintPosTicket(bool toPrinter, TCustomTicketContext &ticket, QWidget *parent)
{
    // Made anew for each call, so changed settings or templates take effect with the next ticket.
    // Setup errors have been shown by the time HasErrors is asked.
    TTicketPrinter printer;
    if (!printer.HasErrors())
        printer.Print(toPrinter, ticket, parent);
    return false;
}

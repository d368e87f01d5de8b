#include "reports/framework/StdHeaders.h"

#include "core/DravikData.h"
#include "foundation/LanguageManager.h"
#include "platform/db/Table.h"
#include "reports/framework/CheckDataModule.h"
#include "reports/framework/CheckDataModuleEx.h"
#include "reports/framework/ClientHeader.h"
#include "reports/framework/FilterView.h"
#include "reports/framework/PosHeader.h"
#include "reports/framework/PrLvlHeader.h"
#include "reports/framework/ProductHeader.h"
#include "reports/framework/RemarksHeader.h"
#include "reports/framework/SelectorHeaders.h"
#include "reports/framework/TaxHeader.h"
#include "reports/framework/TicketHeader2.h"
#include "reports/framework/TimeHeader.h"
#include "reports/framework/VendorHeader.h"
#include "tickets/JournalTicket.h"
#include "tickets/TicketConsts.h"

#include <array>
#include <cmath>

namespace StdHeadersDetail {

QString MainFolder()
{
    return DravikSettings().DataPath;
}

QVariant NullWhenZero(int value)
{
    return value == 0 ? QVariant() : QVariant(value);
}

int Integer(TTable &table, const char *name)
{
    return table.FieldByName(QString::fromLatin1(name)).AsInteger();
}

QString Text(TTable &table, const char *name)
{
    return table.FieldByName(QString::fromLatin1(name)).AsString();
}

// The record's caption: the template expanded over the record, or `fallback` without a template.
QString TemplateCaption(const QString &titleTemplate, TTable &table, const QString &fallback)
{
    return titleTemplate.isEmpty() ? fallback : TDimensionHeader::FormatTitle(titleTemplate, table);
}

// The first non-zero value a ticket's payment lines carry, or null.
template <class TValue>
QVariant FirstPaymentValue(const TTicket &ticket, TValue value)
{
    for (const auto &payment : ticket.Payments())
        if (const int found = value(*payment); found != 0)
            return found;
    return {};
}

// A whole table or room number as its text; another as it stands.
QString NumberText(double number)
{
    return number == std::trunc(number) ? QString::number(qint64(number)) : QString::number(number);
}

QVariant NumberKey(double number)
{
    return number == std::trunc(number) && std::fabs(number) < 1e15 ? QVariant(qint64(number)) : QVariant(number);
}

const std::array<TCellProperty, 3> &UserProperties()
{
    static const std::array<TCellProperty, 3> properties{{
        {QStringLiteral("User name"), u'C', 200},
        {QStringLiteral("ID"), u'I', 60},
        {QStringLiteral("System name"), u'C', 120},
    }};
    return properties;
}

} // namespace StdHeadersDetail

using namespace StdHeadersDetail;
using FilterTree::ReadMasterTable;

// ---- users ----

void TUsersHeader::GetValuesList(TLabeledValues &strings)
{
    CellPropertyLabels(UserProperties(), strings);
}

const TCellProperty *TUsersHeader::GetValueProperty(int id)
{
    return CellPropertyOf(UserProperties(), id);
}

const TDimensionClass &TUsersHeader::Class() const
{
    return DimensionClassOf<TUsersHeader>();
}

void TUsersHeader::OnCreate()
{
    AddCommonGroup();
    AddGroupTable(QStringLiteral("USERGROUP.DBF"), "ID", "C_DESCRIPT");
    ReadMasterTable(MainFolder(), QStringLiteral("USERS.DBF"), [this](TTable &table) {
        auto cell = std::make_unique<TDimensionCell>();
        cell->FKeyValue = Integer(table, "N_NR");
        cell->GroupValue = Integer(table, "N_GROUP");
        if (!SelectedValues || SelectedValues->isEmpty()) {
            cell->AddValue(Text(table, "C_NAME"));
        } else {
            for (int label : *SelectedValues) {
                switch (label) {
                case 0: cell->AddValue(Text(table, "C_NAME")); break;
                case 1: cell->AddValue(Integer(table, "N_NR")); break;
                case 2: {
                    const TField *sysName = table.FindField(QStringLiteral("C_SYSNAME"));
                    cell->AddValue(sysName ? sysName->AsString() : QString());
                    break;
                }
                default: cell->AddValue(QString()); break;
                }
            }
        }
        AddItem(std::move(cell));
    });
}

QVariant TUsersHeader::GetSaleKeyValue(const TProduct &, const TTicket &ticket, int)
{
    return ticket.TicketHeader.nUser;
}

QVariant TUsersHeader::GetFinKeyValue(const TPayment &, const TTicket &ticket, int)
{
    return ticket.TicketHeader.nUser;
}

QVariant TUsersHeader::GetCheckKeyValue(const TCheckRecord &checkInfo, int)
{
    return NullWhenZero(checkInfo.UserID);
}

QVariant TUsersHeader::GetPerconnelKeyValue(const TCheckRecord &checkInfo, int)
{
    return NullWhenZero(checkInfo.UserID);
}

QVariant TUsersHeader::GetCheckExKeyValue(const TCheckRecordEx &data, int)
{
    return data.nUser;
}

// ---- tables ----

const TDimensionClass &TTablesHeader::Class() const
{
    return DimensionClassOf<TTablesHeader>();
}

void TTablesHeader::OnCreate()
{
    AddCommonGroup();
    AddGroupTable(QStringLiteral("TBLOCATE.DBF"), "ID", "C_NANE");
    const QString caption = Translate(QStringLiteral("TABLE")) + u' ';
    ReadMasterTable(MainFolder(), QStringLiteral("TABLES.DBF"), [this, &caption](TTable &table) {
        const double number = table.FieldByName(QStringLiteral("N_NR")).AsFloat();
        if (number != std::trunc(number))
            return;                          // a part of a split table
        AddCell(NumberKey(number), caption + NumberText(number), Integer(table, "N_LOCATION"), 0);
    });
}

QVariant TTablesHeader::GetSaleKeyValue(const TProduct &, const TTicket &ticket, int)
{
    const TJournalTicketHeader &header = ticket.TicketHeader;
    if (header.nOrigTable != 0)
        return qint64(header.nOrigTable);
    if (header.nSaleType == N_SALETYPE_TABLE)
        return qint64(header.nTypeNr.Raw() / Money::Scale);   // the whole table of a split one
    return {};
}

// ---- rooms ----

const TDimensionClass &TRoomsHeader::Class() const
{
    return DimensionClassOf<TRoomsHeader>();
}

void TRoomsHeader::OnCreate()
{
    AddCommonGroup();
    const QString caption = Translate(QStringLiteral("ROOM")) + u' ';
    ReadMasterTable(MainFolder(), QStringLiteral("ROOMS.DBF"), [this, &caption](TTable &table) {
        const double number = table.FieldByName(QStringLiteral("N_NR")).AsFloat();
        AddCell(NumberKey(number), caption + NumberText(number), 0, 0);
    });
}

QVariant TRoomsHeader::GetSaleKeyValue(const TProduct &, const TTicket &ticket, int)
{
    if (ticket.TicketHeader.nSaleType != N_SALETYPE_ROOM)
        return {};
    return QVariant::fromValue(ticket.TicketHeader.nTypeNr);
}

// ---- representation cards ----

const TDimensionClass &TRepCardsHeader::Class() const
{
    return DimensionClassOf<TRepCardsHeader>();
}

void TRepCardsHeader::OnCreate()
{
    AddCommonGroup();
    AddGroupTable(QStringLiteral("REP_GRP.DBF"), "N_GROUP", "C_DESCRIPT");
    const QString titleTemplate = ReportsTitleTemplate(QStringLiteral("RepCardsTitle"));
    ReadMasterTable(MainFolder(), QStringLiteral("REP_CARD.DBF"), [this, &titleTemplate](TTable &table) {
        AddCell(Integer(table, "N_CL_NR"), TemplateCaption(titleTemplate, table, Text(table, "C_NAME1")),
                Integer(table, "N_GROUP"), 0);
    });
}

QVariant TRepCardsHeader::GetSaleKeyValue(const TProduct &, const TTicket &ticket, int)
{
    return FirstPaymentValue(ticket, [](const TPayment &payment) { return payment.Whos; });
}

QVariant TRepCardsHeader::GetFinKeyValue(const TPayment &payment, const TTicket &, int)
{
    return NullWhenZero(payment.Whos);
}

// ---- staff cards ----

const TDimensionClass &TStaffHeader::Class() const
{
    return DimensionClassOf<TStaffHeader>();
}

void TStaffHeader::OnCreate()
{
    AddGroupTable(QStringLiteral("STAFFGRP.DBF"), "N_GROUP", "C_DESCRIPT");
    const QString titleTemplate = ReportsTitleTemplate(QStringLiteral("StaffCardsTitle"));
    ReadMasterTable(MainFolder(), QStringLiteral("STAFFCRD.DBF"), [this, &titleTemplate](TTable &table) {
        QString caption;
        if (!titleTemplate.isEmpty()) {
            caption = FormatTitle(titleTemplate, table);
        } else {
            const QString middle = Text(table, "C_MIDNAME");
            caption = (middle.isEmpty() ? QString() : middle + u' ') + Text(table, "C_SURNAME") + u' ' + Text(table, "C_NAME");
        }
        AddCell(Integer(table, "N_ID"), caption, Integer(table, "N_GROUP"), 0);
    });
}

QVariant TStaffHeader::GetSaleKeyValue(const TProduct &, const TTicket &ticket, int)
{
    return FirstPaymentValue(ticket, [](const TPayment &payment) { return payment.StaffCode; });
}

QVariant TStaffHeader::GetFinKeyValue(const TPayment &payment, const TTicket &, int)
{
    return NullWhenZero(payment.StaffCode);
}

// ---- payment methods ----

const TDimensionClass &TPaymentsHeader::Class() const
{
    return DimensionClassOf<TPaymentsHeader>();
}

void TPaymentsHeader::OnCreate()
{
    AddCommonGroup();
    AddGroupTable(QStringLiteral("PAYGROUP.DBF"), "ID", "C_ABBREV");
    const QString titleTemplate = ReportsTitleTemplate(QStringLiteral("PaymentsTitle"));
    ReadMasterTable(MainFolder(), QStringLiteral("PAYMENTS.DBF"), [this, &titleTemplate](TTable &table) {
        AddCell(Integer(table, "ID"), TemplateCaption(titleTemplate, table, Text(table, "C_ABBREV")),
                Integer(table, "N_GROUPID"), 0);
    });
}

QVariant TPaymentsHeader::GetSaleKeyValue(const TProduct &, const TTicket &ticket, int)
{
    const auto &payments = ticket.Payments();
    return payments.empty() ? QVariant() : QVariant(payments.front()->nTypeNr);
}

QVariant TPaymentsHeader::GetFinKeyValue(const TPayment &payment, const TTicket &, int)
{
    return payment.nTypeNr;
}

QVariant TPaymentsHeader::GetCheckKeyValue(const TCheckRecord &checkInfo, int)
{
    return checkInfo.PaymentID;
}

// ---- ledger accounts ----

const TDimensionClass &TAccountsHeader::Class() const
{
    return DimensionClassOf<TAccountsHeader>();
}

void TAccountsHeader::OnCreate()
{
    AddCommonGroup();
    const QString titleTemplate = ReportsTitleTemplate(QStringLiteral("AccountsTitle"));
    // Group accounts first, so that every account finds its group whatever the table's order.
    ReadMasterTable(MainFolder(), QStringLiteral("ACC_NR.DBF"), [this](TTable &table) {
        if (table.FieldByName(QStringLiteral("L_GROUP")).AsBoolean())
            AddCell(Integer(table, "N_NR"), Text(table, "C_TEXT"), QVariant(), 1);
    });
    ReadMasterTable(MainFolder(), QStringLiteral("ACC_NR.DBF"), [this, &titleTemplate](TTable &table) {
        if (table.FieldByName(QStringLiteral("L_GROUP")).AsBoolean())
            return;
        AddCell(Integer(table, "N_NR"),
                TemplateCaption(titleTemplate, table, Text(table, "C_NR") + u' ' + Text(table, "C_TEXT")),
                Integer(table, "N_PARENT"), 0);
    });
}

QVariant TAccountsHeader::GetSaleKeyValue(const TProduct &product, const TTicket &, int)
{
    return product.nSaleAcc;
}

QVariant TAccountsHeader::GetFinKeyValue(const TPayment &payment, const TTicket &, int)
{
    return payment.nFinAccount;
}

QVariant TAccountsHeader::GetCheckKeyValue(const TCheckRecord &checkInfo, int)
{
    return NullWhenZero(checkInfo.FinAccount);
}

// ---- the numbers of the sales report's table ----

void RegisterStandardDimensionClasses()
{
    RegisterDimensionClass(2, DimensionClassOf<TPosHeader>());
    RegisterDimensionClass(3, DimensionClassOf<TUsersHeader>());
    RegisterDimensionClass(4, DimensionClassOf<TTablesHeader>());
    RegisterDimensionClass(6, DimensionClassOf<TRoomsHeader>());
    RegisterDimensionClass(7, DimensionClassOf<TRepCardsHeader>());
    RegisterDimensionClass(8, DimensionClassOf<TStaffHeader>());
    RegisterDimensionClass(10, DimensionClassOf<TBrandsHeader>());
    RegisterDimensionClass(11, DimensionClassOf<TDepartmentsHeader>());
    RegisterDimensionClass(12, DimensionClassOf<TCategoriesHeader>());
    RegisterDimensionClass(13, DimensionClassOf<TVarietiesHeader>());
    RegisterDimensionClass(14, DimensionClassOf<TSelector1Header>());
    RegisterDimensionClass(15, DimensionClassOf<TSelector2Header>());
    RegisterDimensionClass(16, DimensionClassOf<TSelector3Header>());
    RegisterDimensionClass(17, DimensionClassOf<TSelector4Header>());
    RegisterDimensionClass(18, DimensionClassOf<TPaymentsHeader>());
    RegisterDimensionClass(19, DimensionClassOf<TSupplierHeader>());
    RegisterDimensionClass(20, DimensionClassOf<TVATHeader>());
    RegisterDimensionClass(21, DimensionClassOf<TPriceLevelHeader>());
    RegisterDimensionClass(24, DimensionClassOf<TAccountsHeader>());
    RegisterDimensionClass(1, DimensionClassOf<TProductsHeader>());
    RegisterDimensionClass(5, DimensionClassOf<TClientsHeader>());
    RegisterDimensionClass(9, DimensionClassOf<TTimeHeader>());
    RegisterDimensionClass(22, DimensionClassOf<TTicketRemarksHeader>());
    RegisterDimensionClass(23, DimensionClassOf<TTicketHeader2>());
}

/*
 * Builds a report axis of business units with their stations below, and finds the station of a
 * record. All cells are made at once in OnCreate, units first and then stations that name their
 * unit as group. The key methods only read the station number from the ticket, check record or
 * extended record at hand, which has to equal a station ID to meet its cell.
 */
#include "reports/framework/PosHeader.h"

#include "core/DravikData.h"
#include "core/PosList.h"
#include "reports/framework/CheckDataModule.h"
#include "reports/framework/CheckDataModuleEx.h"
#include "tickets/JournalTicket.h"

const TDimensionClass &TPosHeader::Class() const
{
    return DimensionClassOf<TPosHeader>();
}

void TPosHeader::OnCreate()
{
    const TDravikData *data = DravikData();
    TPosList *stations = data ? data->PosStations() : nullptr;
    if (!stations)
        return;
    // A station of an unknown unit moves to the common unit, which is added for it.
    for (int i = 0; i < stations->Count(); ++i)
        stations->Items(i)->GetBusinessUnit();
    for (const auto &unit : stations->Businesses)
        AddCell(unit->ID, unit->Name, QVariant(), 1);
    const QString titleTemplate = ReportsTitleTemplate(QStringLiteral("PosTitle"));
    for (int i = 0; i < stations->Count(); ++i) {
        TPosInfo *station = stations->Items(i);
        QString caption = station->Name;
        // With a template "[ID] - [NAME]", station 3 called "Bar" is captioned "3 - Bar"; without
        // one the plain name stays.
        if (!titleTemplate.isEmpty())
            caption = FormatTitle(titleTemplate, [station](const QString &name) -> std::optional<QString> {
                if (name.compare(QStringLiteral("ID"), Qt::CaseInsensitive) == 0)
                    return QString::number(station->ID);
                if (name.compare(QStringLiteral("NAME"), Qt::CaseInsensitive) == 0)
                    return station->Name;
                return std::nullopt;
            });
        // A station that still has no unit is given group 0.
        TBusinessUnit *unit = station->GetBusinessUnit();
        AddCell(station->ID, caption, unit ? unit->ID : 0, 0, true);
    }
}

QVariant TPosHeader::GetSaleKeyValue(const TProduct &, const TTicket &ticket, int)
{
    return ticket.TicketHeader.nPOS;
}

QVariant TPosHeader::GetFinKeyValue(const TPayment &, const TTicket &ticket, int)
{
    return ticket.TicketHeader.nPOS;
}

QVariant TPosHeader::GetCheckKeyValue(const TCheckRecord &checkInfo, int)
{
    return checkInfo.PosID;
}

QVariant TPosHeader::GetCheckExKeyValue(const TCheckRecordEx &data, int)
{
    return data.nPos;
}

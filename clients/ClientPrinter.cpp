/*
 * Fills a report template with one client's data and shows or prints it. PrepareClient finds the
 * client's row, loads the template for a person or an organisation, copies the row into a one-row
 * memory table with the looked-up names behind it, adds the photo and prepares the report;
 * PrinClient then sends that report to the preview or the printer. The tables are opened read-only
 * in the constructor and stay open, so they are refreshed before each search.
 */
#include "clients/ClientPrinter.h"

#include "clients/ClientDBData.h"
#include "clients/ClientTables.h"
#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "foundation/LanguageManager.h"
#include "foundation/logging.h"
#include "platform/db/Table.h"
#include "platform/os/Exception.h"
#include "platform/report/Report.h"

#include <QApplication>
#include <QDir>

namespace ClientPrinterDetail {

// A lookup table of the client database, or none when it is not there.
std::unique_ptr<TTable> OpenLookup(const QString &database, const QString &name)
{
    auto table = std::make_unique<TTable>();
    table->SetReadOnly(true);
    // A table that does not open is destroyed here and the caller gets null, which LookupName
    // answers with an empty name.
    return OpenClientTable(*table, database, name) ? std::move(table) : nullptr;
}

bool IsPictureField(TFieldType type)
{
    return type == ftBlob || type == ftGraphic || type == ftBytes;
}

} // namespace ClientPrinterDetail

using namespace ClientPrinterDetail;

TDMClientPrinter::TDMClientPrinter(const QString &clientsDatabase) : FDatabase(clientsDatabase)
{
    TableClient = std::make_unique<TTable>();
    TableClient->SetReadOnly(true);
    TableClient->SetDatabaseName(clientsDatabase);
    TableClient->SetTableName(QStringLiteral("Cliens.DB"));
    TableClient->Open();
    // A second cursor on the same table. Searching for the linked client moves the cursor, and
    // TableClient has to stay on the printed client because its fields are still read after that
    // search.
    TableClient2 = std::make_unique<TTable>();
    TableClient2->SetReadOnly(true);
    TableClient2->SetDatabaseName(clientsDatabase);
    TableClient2->SetTableName(QStringLiteral("Cliens.DB"));
    TableClient2->Open();
    TableNational = OpenLookup(clientsDatabase, QStringLiteral("National.DB"));
    TableLanguage = OpenLookup(clientsDatabase, QStringLiteral("Language.DB"));
    TableCountrys = OpenLookup(clientsDatabase, QStringLiteral("Countrys.DB"));
    TableCltype = OpenLookup(clientsDatabase, QStringLiteral("Cltype.DB"));
    TableMltype = OpenLookup(clientsDatabase, QStringLiteral("Mltype.DB"));
}

TDMClientPrinter::~TDMClientPrinter() = default;

QString TDMClientPrinter::TemplateFolder() const
{
    if (!FormsPath.isEmpty())
        return FormsPath;
    const TDravikData *data = DravikData();
    return data ? data->FormsPath : QString();
}

QString TDMClientPrinter::LookupName(TTable *table, int id) const
{
    // An ID of 0 means no entry was chosen, so the table is not searched.
    if (!table || id == 0)
        return {};
    table->Refresh();
    if (!table->Locate(QStringLiteral("ID"), {id}))
        return {};
    const TField *name = table->FindField(QStringLiteral("Name"));
    return name ? name->AsString() : QString();
}

bool TDMClientPrinter::PrepareClient(TReport &report, int clientId)
{
    TTable &client = *TableClient;
    if (!client.Active())
        return false;
    client.Refresh();
    if (!client.Locate(QStringLiteral("ClientID"), {clientId}))
        return false;
    // A position beyond the table's columns reads as 0, which the code below takes as a person, as
    // no linked client or as no lookup entry.
    const auto intAt = [&client](int position) {
        return position < client.FieldCount() ? int(client.Fields(position).AsInteger()) : 0;
    };
    // 0 and 1 are persons, 2 and above organisations; this picks the template and also decides
    // whether a photo is shown.
    const bool company = intAt(cfSexe) >= 2;
    const QString fileName = QDir(TemplateFolder()).filePath(company ? QStringLiteral("company.fr3") : QStringLiteral("person.fr3"));
    try {
        report.LoadFromFile(fileName);
    } catch (const Exception &error) {
        Logger()->LogError(CanNotText(QStringLiteral("load report %1").arg(fileName), error.Message()));
        MessageBoxes::ShowError(Translate(QStringLiteral("Can not load report ")) + fileName, MessageBoxes::CancelButton);
        return false;
    }

    // The client's row as the templates know it, pictures left out.
    auto row = std::make_shared<TReportMemTable>();
    // Values are matched to fields by position, so each AddField needs exactly one value in the
    // same order. A skipped picture therefore skips both.
    QVariantList values;
    for (int i = 0; i < client.FieldCount(); ++i) {
        const TField &field = client.Fields(i);
        if (IsPictureField(field.DataType()))
            continue;
        row->AddField(field.FieldName());
        // The card number's field is added even when its value is held back, so a template that
        // refers to it still finds the field.
        values << (i == cfCardID && !ShowCardId ? QVariant(QString()) : field.Value());
    }
    // This column holds the ClientID of another client, the contact person; 0 means none. When
    // that client is not found, its texts stay empty.
    const int linked = intAt(cfInt10);
    QString contactName, contactPrename, contactSurname;
    if (linked != 0) {
        TableClient2->Refresh();
        if (TableClient2->Locate(QStringLiteral("ClientID"), {linked})) {
            const auto text = [this](int position) {
                return position < TableClient2->FieldCount() ? TableClient2->Fields(position).AsString() : QString();
            };
            contactName = text(cfName);
            contactPrename = text(cfPrename);
            contactSurname = text(cfSurnames);
        }
    }
    // The contact's surname goes out under two names, CompanyName and ContactPersonSurname. These
    // fields follow the client's own columns in the row.
    const std::pair<const char *, QString> lookups[] = {
        {"CompanyName", contactSurname},
        {"NationalityName", LookupName(TableNational.get(), intAt(cfNationality))},
        {"LanguageName", LookupName(TableLanguage.get(), intAt(cfLanguage))},
        {"CountryName", LookupName(TableCountrys.get(), intAt(cfCountry))},
        {"ClientGroupName", LookupName(TableCltype.get(), intAt(cfClientType))},
        {"MailingTypeName", LookupName(TableMltype.get(), intAt(cfMailingType))},
        {"ContactPersonName", contactName},
        {"ContactPersonPrename", contactPrename},
        {"ContactPersonSurname", contactSurname},
    };
    for (const auto &[name, value] : lookups) {
        row->AddField(QString::fromLatin1(name));
        values << value;
    }
    row->AppendRow(values);
    report.SetDataSet(QStringLiteral("DSClientFr"), row);

    // TableClient still stands on the client's row here. A photo that does not decode is left out
    // and the card is made without it.
    if (!company && cfFirstPhoto < client.FieldCount() && !client.Fields(cfFirstPhoto).IsNull()) {
        const TField &photo = client.Fields(cfFirstPhoto);
        const QImage picture = DecodeClientPhoto(photo.AsBytes(), QStringLiteral("Cliens.DB"), photo.FieldName(), clientId);
        if (!picture.isNull())
            report.SetPicture(QStringLiteral("ClientPhoto"), picture);
    }
    try {
        // A template can load and still fail here, once it meets the data; the user sees the same
        // message as for a failed load, and the log holds the reason.
        report.Prepare();
    } catch (const Exception &error) {
        Logger()->LogError(error.Message());
        MessageBoxes::ShowError(Translate(QStringLiteral("Can not load report ")) + fileName, MessageBoxes::CancelButton);
        return false;
    }
    return true;
}

bool TDMClientPrinter::PrinClient(int clientId, bool toPrinter)
{
    TReport report;
    if (!PrepareClient(report, clientId))
        return false;
    try {
        report.PrintOrPreview(toPrinter, QApplication::activeWindow());
    } catch (const Exception &error) {
        const QString text = CanNotText(QStringLiteral("print client %1").arg(clientId), error.Message());
        Logger()->LogError(text);
        // The result stays true after this message: false tells the caller only that PrepareClient
        // failed.
        MessageBoxes::ShowError(text, MessageBoxes::CancelButton);
    }
    return true;
}

#pragma once
#include <QString>
#include <memory>

class TReport;
class TTable;

// Prints or previews one client's card: "person.fr3" for a person, "company.fr3" for an
// organisation, from the forms folder. The templates read the client's row as the data set
// "DSClientFr": every field of Cliens.DB but the pictures, and the names of its lookups
// (CompanyName, NationalityName, LanguageName, CountryName, ClientGroupName, MailingTypeName,
// ContactPersonName, ContactPersonPrename, ContactPersonSurname).
class TDMClientPrinter {
public:
    // Opens Cliens.DB of `clientsDatabase`; raises when it does not open. The lookup tables are
    // optional: a missing one leaves its names empty.
    explicit TDMClientPrinter(const QString &clientsDatabase = QStringLiteral("KMData"));
    ~TDMClientPrinter();
    TDMClientPrinter(const TDMClientPrinter &) = delete;
    TDMClientPrinter &operator=(const TDMClientPrinter &) = delete;

    // Card numbers are credentials: without this they reach the templates empty.
    bool ShowCardId = false;
    // The folder of the templates; by default the data module's forms folder.
    QString FormsPath;

    // Shows the card in the preview, or prints it. False, with nothing shown, for a client that
    // is not there; false after the error box "Can not load report <file>" when the template does
    // not load.
    bool PrinClient(int clientId, bool toPrinter);
    // The steps before the output: the card's template loaded and given the client's row and,
    // for a person, its first photo in the picture object "ClientPhoto"; prepared. False as above.
    bool PrepareClient(TReport &report, int clientId);

private:
    QString TemplateFolder() const;
    QString LookupName(TTable *table, int id) const;

    QString FDatabase;
    std::unique_ptr<TTable> TableClient, TableClient2, TableNational, TableLanguage, TableCountrys, TableCltype, TableMltype;
};

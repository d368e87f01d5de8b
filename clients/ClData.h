#pragma once
#include <QString>

#include <array>
#include <cstdint>
#include <memory>

class TTable;

// A mailing list of the tills: which mailing items (1 to 96) it holds, as three 32-bit words.
struct TMailListSet {
    std::array<std::uint32_t, 3> Words{};
    bool Contains(int item) const;
    void Include(int item);   // items outside 1..96 are ignored
    bool operator==(const TMailListSet &) const = default;
};

// Where the client configuration reads; by default the data module's databases and Sales.ini.
struct TClDataOptions {
    QString ClientsFolder;    // empty: no client database configured
    QString ClientsDatabase = QStringLiteral("KMData");
    QString LogDatabase = QStringLiteral("LOGDATA");
    QString IniFolder;        // the folder of Sales.ini
    int StationID = 0;
    static TClDataOptions FromSettings();
};

// The client configuration's data: checks that the client database is there and keeps the eight
// mailing lists the tills read from Sales.ini: list 0 (`MailList`) and one list per weekday, 1 to 7
// for Monday to Sunday (`MailList1` .. `MailList7`). Made on the first opening of the client
// configuration page and kept for the run (ClData).
class TClData {
public:
    static constexpr int ListCount = 8;

    explicit TClData(const TClDataOptions &options = TClDataOptions::FromSettings());
    ~TClData();
    TClData(const TClData &) = delete;
    TClData &operator=(const TClData &) = delete;

    // Set unless the client database is configured and its client table opens.
    bool DataError = true;
    // Why DataError is set, for the user; empty when no client database is configured.
    QString ErrorText;

    const TMailListSet &MailList(int index) const { return FLists.at(std::size_t(index)); }
    void SetMailList(int index, const TMailListSet &set) { FLists.at(std::size_t(index)) = set; }

    // Reads the eight lists: the station's own section wins over SALES; a key missing from both
    // is added empty to SALES. Without Sales.ini the lists keep their values.
    void GetMailList();
    // Writes list `index` into SALES (never the station's section), with any list an earlier save
    // could not write. Without Sales.ini nothing is written. False, with the reason in `error`,
    // when the file could not be written; the lists then stay in memory and are written again
    // with the next save.
    bool SaveMailList(int index, QString *error = nullptr);

    static void StrToMailList(const QString &text, TMailListSet &set);
    static QString MailListToStr(const TMailListSet &set);
    static QString KeyName(int index);

    const TClDataOptions &Options() const { return FOptions; }

private:
    QString SalesIniFile() const;

    TClDataOptions FOptions;
    std::array<TMailListSet, ListCount> FLists{};
    std::uint32_t FUnsaved = 0;    // bit per list that a save could not write yet
    std::unique_ptr<TTable> FClVisitsTable, FCardLookupTable;
};

// The program's client configuration data, made on first call; null when it could not be made
// (DataError: it is freed again, so the next call tries anew), with its ErrorText in `error`.
TClData *ClData(QString *error = nullptr);
void FreeClData();

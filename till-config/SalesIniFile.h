#pragma once
#include "till-config/zrIniFiles.h"

#include <QMap>
#include <functional>

// A conversion of one value's text.
using TStringFunction = std::function<QString(const QString &)>;

struct TStringWriteFunctionObject {
    TStringFunction FStringWriteFunction;
    TStringFunction FStringReadFunction;
};

// The Sales.ini keys whose values the tills read with a leading blank only when the value is in
// double quotes (ticket header and footer lines, the remark texts), with their conversions.
class TSaleIniEntryFactory {
public:
    TSaleIniEntryFactory();
    // Adds the entry under its lower-case name; a name already there keeps its first entry.
    void RegisterSaleIniEntry(const QString &entryName, TStringFunction write, TStringFunction read);
    // The entry's write conversion of the value; for any other key the value trimmed at both ends.
    QString WriteSaleEntryStringValue(const QString &entryName, const QString &value) const;
    const TStringWriteFunctionObject *Find(const QString &entryName) const;
    const QMap<QString, TStringWriteFunctionObject> &EntryList() const { return FEntryList; }

private:
    QMap<QString, TStringWriteFunctionObject> FEntryList;
};

TSaleIniEntryFactory &SaleIniEntryFactory();
inline QString WriteSaleEntryStringValue(const QString &entryName, const QString &value)
{
    return SaleIniEntryFactory().WriteSaleEntryStringValue(entryName, value);
}

namespace SaleIniQuoting {
// A value beginning with a blank in double quotes; any other value unchanged.
QString Quote(const QString &value);
// A value beginning with a double quote without its quotes, doubled quotes made single.
QString Unquote(const QString &value);
// The same for the first item of a list separated by "," or ";"; the rest follows unchanged.
QString QuoteList(const QString &value);
QString UnquoteList(const QString &value);
} // namespace SaleIniQuoting

// Sales.ini in memory: loaded values keep their leading blanks, and every value read or written
// passes through the key's write conversion, so the editor shows and stores the quoted file form.
class TSalesIniFile : public TzrMemIniFile {
public:
    explicit TSalesIniFile(const QString &fileName, TCanAddName onCanAddName = {});

    QString ReadString(const QString &section, const QString &ident, const QString &def) const override;
    void WriteString(const QString &section, const QString &ident, const QString &value) override;

protected:
    // The right end only: a header line's leading blank survives the load.
    QString MyTrim(const QString &value) const override;
};

// The master password lies in Sales.ini as the tills read it; the editor never shows its value.
bool IsSecretSalesIniKey(const QString &key);
// A value as the editor shows it: a secret one masked.
QString ShownSalesIniValue(const QString &key, const QString &value);

/*
 * Converts Sales.ini values to the form in which double quotes keep a leading blank, and applies
 * this when values are read from or written to the file in memory. The shared factory maps
 * lower-case key names to a pair of conversions, for the whole value or for a list's first item;
 * other keys are just trimmed. TSalesIniFile sends both ReadString and WriteString through the
 * write conversion, which can be repeated because a quoted value no longer begins with a blank.
 */
#include "till-config/SalesIniFile.h"

namespace SaleIniQuoting {

bool StartsWithBlank(const QString &value)
{
    // Tabs and other control characters count as blanks too, not just the space.
    return !value.isEmpty() && value[0].unicode() <= 0x20;
}

QString Quote(const QString &value)
{
    return StartsWithBlank(value) ? u'"' + value + u'"' : value;
}

QString Unquote(const QString &value)
{
    if (!value.startsWith(u'"'))
        return value;
    QString text;
    for (qsizetype i = 1; i < value.size(); ++i) {
        if (value[i] != u'"') {
            text += value[i];
            continue;
        }
        // A doubled quote stands for one and the next single one ends the text: the value " a""b"
        // in its quotes gives a blank followed by a"b.
        if (i + 1 < value.size() && value[i + 1] == u'"') {
            text += u'"';
            ++i;
            continue;
        }
        return text;
    }
    return value;   // no closing quote: not a quoted text
}

bool IsSeparator(QChar c)
{
    return c == u',' || c == u';';
}

// Where the list's first item begins and how long it is.
std::pair<qsizetype, qsizetype> FirstItem(const QString &value)
{
    qsizetype begin = 0;
    // Leading separators belong to no item: for ";; a;b" the result is (2, 2), the item " a".
    while (begin < value.size() && IsSeparator(value[begin]))
        ++begin;
    qsizetype end = begin;
    while (end < value.size() && !IsSeparator(value[end]))
        ++end;
    return {begin, end - begin};
}

QString QuoteList(const QString &value)
{
    const auto [begin, length] = FirstItem(value);
    const QString item = value.mid(begin, length);
    if (!StartsWithBlank(item))
        return value;
    // Only the item is quoted, the separators around it stay: ";; a;b" becomes ;;" a";b.
    return value.left(begin) + Quote(item) + value.mid(begin + length);
}

QString UnquoteList(const QString &value)
{
    const auto [begin, length] = FirstItem(value);
    return value.left(begin) + Unquote(value.mid(begin, length)) + value.mid(begin + length);
}

} // namespace SaleIniQuoting

TSaleIniEntryFactory::TSaleIniEntryFactory()
{
    using namespace SaleIniQuoting;
    RegisterSaleIniEntry(QStringLiteral("TicketRemark"), QuoteList, UnquoteList);
    RegisterSaleIniEntry(QStringLiteral("ClientOrderRemark"), QuoteList, UnquoteList);
    for (int i = 1; i <= 10; ++i)
        RegisterSaleIniEntry(QStringLiteral("Footer%1").arg(i), Quote, Unquote);
    for (int i = 1; i <= 10; ++i)
        RegisterSaleIniEntry(QStringLiteral("Header%1").arg(i), Quote, Unquote);
    for (int i = 1; i <= 5; ++i)
        RegisterSaleIniEntry(QStringLiteral("Head%1").arg(i), Quote, Unquote);
}

void TSaleIniEntryFactory::RegisterSaleIniEntry(const QString &entryName, TStringFunction write, TStringFunction read)
{
    const QString key = entryName.toLower();
    if (!FEntryList.contains(key))
        FEntryList.insert(key, {std::move(write), std::move(read)});
}

const TStringWriteFunctionObject *TSaleIniEntryFactory::Find(const QString &entryName) const
{
    const auto found = FEntryList.constFind(entryName.toLower());
    return found == FEntryList.constEnd() ? nullptr : &*found;
}

QString TSaleIniEntryFactory::WriteSaleEntryStringValue(const QString &entryName, const QString &value) const
{
    if (const TStringWriteFunctionObject *entry = Find(entryName))
        return entry->FStringWriteFunction(value);
    return TzrMemIniFile::TrimBlanks(value, true);
}

TSaleIniEntryFactory &SaleIniEntryFactory()
{
    static TSaleIniEntryFactory factory;
    return factory;
}

TSalesIniFile::TSalesIniFile(const QString &fileName, TCanAddName onCanAddName)
    : TzrMemIniFile(fileName, std::move(onCanAddName), false)
{
    // Called here and not left to the base constructor, where a virtual call could not reach this
    // class's MyTrim.
    LoadValues();
}

QString TSalesIniFile::MyTrim(const QString &value) const
{
    return TzrMemIniFile::TrimBlanks(value, false);
}

QString TSalesIniFile::ReadString(const QString &section, const QString &ident, const QString &def) const
{
    // A missing section or key gives the default as it stands, without the conversion.
    const TzrIniSection *found = GetSectionKeyStrings(section);
    if (!found || found->IndexOf(ident) < 0)
        return def;
    return WriteSaleEntryStringValue(ident, TzrMemIniFile::ReadString(section, ident, def));
}

void TSalesIniFile::WriteString(const QString &section, const QString &ident, const QString &value)
{
    TzrMemIniFile::WriteString(section, ident, WriteSaleEntryStringValue(ident, value));
}

bool IsSecretSalesIniKey(const QString &key)
{
    return key.compare(QLatin1String("MPW"), Qt::CaseInsensitive) == 0;
}

QString ShownSalesIniValue(const QString &key, const QString &value)
{
    // An empty secret stays empty, so one can see whether it is set; the mask's fixed length does
    // not show how long the value is.
    return IsSecretSalesIniKey(key) && !value.isEmpty() ? QStringLiteral("********") : value;
}

// Text keys (words the code translates that are not English themselves) must never reach the
// screen: each one has its English text in the program's own dictionary. This reads the program's
// sources, so a key added without its text fails here, not in front of a user.
#include "foundation/FileDictionary.h"
#include "foundation/LanguageManager.h"
#include "foundation/ProgramTexts.h"
#include "testing/TestSupport.h"

#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace TextKeysTestDetail {

struct TLiteral {
    QString Text;
    QString Where;          // file:line
    bool Translated;        // the literal is the argument of a translation call
};

// The string literals of one C++ source, comments and character literals left out.
QList<TLiteral> Literals(const QString &fileName, const QString &source)
{
    static const QRegularExpression translationCall(
        QStringLiteral(R"((?:zr)?Translate\s*\(\s*(?:(?:QStringLiteral|QLatin1String|QString::fromLatin1|QString::fromUtf8)\s*\(\s*)?(?:u8|u|L)?$)"));
    QList<TLiteral> found;
    int line = 1;
    const qsizetype size = source.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = source[i];
        if (c == u'\n') {
            ++line;
        } else if (c == u'/' && i + 1 < size && source[i + 1] == u'/') {
            while (i < size && source[i] != u'\n')
                ++i;
            --i;
        } else if (c == u'/' && i + 1 < size && source[i + 1] == u'*') {
            const qsizetype end = source.indexOf(QStringLiteral("*/"), i + 2);
            const qsizetype stop = end < 0 ? size : end + 2;
            line += int(QStringView(source).mid(i, stop - i).count(u'\n'));
            i = stop - 1;
        } else if (c == u'\'' && !(i > 0 && source[i - 1].isDigit())) {
            // A character literal; a quote after a digit ("1'000") is a digit separator.
            for (++i; i < size && source[i] != u'\''; ++i)
                if (source[i] == u'\\')
                    ++i;
        } else if (c == u'"' && i > 0 && source[i - 1] == u'R') {
            const qsizetype open = source.indexOf(u'(', i);
            const QString end = u')' + source.mid(i + 1, open - i - 1) + u'"';
            const qsizetype close = source.indexOf(end, open);
            const qsizetype stop = close < 0 ? size : close + end.size();
            line += int(QStringView(source).mid(i, stop - i).count(u'\n'));
            i = stop - 1;
        } else if (c == u'"') {
            const qsizetype start = i;
            QString text;
            for (++i; i < size && source[i] != u'"' && source[i] != u'\n'; ++i) {
                if (source[i] == u'\\' && i + 1 < size)
                    text += source[i++];
                text += source[i];
            }
            const bool translated = translationCall.match(QStringView(source).mid(qMax<qsizetype>(0, start - 80), qMin<qsizetype>(start, 80))).hasMatch();
            found << TLiteral{text, QStringLiteral("%1:%2").arg(fileName).arg(line), translated};
        }
    }
    return found;
}

// Every string literal of the program's own sources: the libraries and the executable, without
// their tests, the demo generator, the benchmarks and the test support.
QList<TLiteral> ProgramLiterals()
{
    const QString root = TestSupport::SourceDir();
    static const QSet<QString> notProgram{QStringLiteral("tools"), QStringLiteral("bench"), QStringLiteral("testing"),
                                          QStringLiteral("docs"), QStringLiteral("cmake"), QStringLiteral("forms")};
    QList<TLiteral> literals;
    QDirIterator files(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        const QString relative = path.mid(root.size() + 1);
        const QStringList parts = relative.split(u'/');
        if (parts.size() < 2 || parts.first().startsWith(u'.') || parts.first().startsWith(QStringLiteral("build"))
            || notProgram.contains(parts.first()) || parts.contains(QStringLiteral("tests"))
            || relative == QStringLiteral("foundation/ProgramTexts.cpp"))   // the dictionary itself
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        literals << Literals(relative, QString::fromUtf8(file.readAll()));
    }
    return literals;
}

// The form of a text key: words joined by underscores, the first a capitalised word
// ("Products_Article", "Add_popupmenu").
bool LooksLikeKey(const QString &text)
{
    static const QRegularExpression key(QStringLiteral(R"(^[A-Z][a-z]+(_[A-Za-z0-9]+)+$)"));
    return key.match(text).hasMatch();
}

// A word with an underscore and no blank, handed to a translation call.
bool TranslatedKey(const TLiteral &literal)
{
    static const QRegularExpression key(QStringLiteral(R"(^[A-Za-z][A-Za-z0-9]*(_[A-Za-z0-9]+)+$)"));
    return literal.Translated && key.match(literal.Text).hasMatch();
}

// Names of that form that never reach the screen.
const QSet<QString> NotTexts{
    QStringLiteral("Street_nr"), QStringLiteral("Post_Code"), QStringLiteral("Passport_Nr"),   // client table fields
    QStringLiteral("Sel_Selector1"), QStringLiteral("Sel_Selector2"), QStringLiteral("Sel_Selector3"),
    QStringLiteral("Sel_Selector4"),                                                           // ticket line properties
    QStringLiteral("Orders_Item4"),                                                            // a navigation item's name
    QStringLiteral("Rec_Type"), QStringLiteral("Spec_PRICE"), QStringLiteral("Spec_Price"),
    QStringLiteral("Master_Plu"),                                                              // promotion table fields
};

// Words of the dictionary's other languages, and misspellings met before, that have no place in the
// program's English texts; a whole word in any letter case counts, so a field name that merely contains
// one ("StandartDiscount") does not.
const QStringList NotEnglish{
    // Dutch
    QStringLiteral("BTW"), QStringLiteral("Periode"), QStringLiteral("Omschrijving"), QStringLiteral("Prijs"),
    QStringLiteral("Aantal"), QStringLiteral("Totaal"), QStringLiteral("Afdelingen"), QStringLiteral("Categorie"),
    QStringLiteral("rekening"), QStringLiteral("Leverancier"), QStringLiteral("Bestelling"), QStringLiteral("Levering"),
    QStringLiteral("Factuur"), QStringLiteral("Klant"), QStringLiteral("Korting"), QStringLiteral("Bedrag"),
    QStringLiteral("Voorraad"), QStringLiteral("Omzet"), QStringLiteral("Geen"), QStringLiteral("Kassa"),
    QStringLiteral("Naam"), QStringLiteral("Datum"), QStringLiteral("Waarde"), QStringLiteral("Gewijzigd"),
    QStringLiteral("Merken"), QStringLiteral("Varieteit"), QStringLiteral("Betaalwijze"), QStringLiteral("Wisselkoers"),
    QStringLiteral("niet"), QStringLiteral("beschikbaar"), QStringLiteral("Artikel"), QStringLiteral("Klanten"),
    QStringLiteral("Leveranciers"), QStringLiteral("Verpakking"), QStringLiteral("Eenheid"), QStringLiteral("Halffabricaten"),
    QStringLiteral("Overboekingen"), QStringLiteral("Miniatuur"),
    // Dutch and German
    QStringLiteral("Netto"), QStringLiteral("Nettonetto"), QStringLiteral("Brutto"),
    // German
    QStringLiteral("MwSt"), QStringLiteral("Rechnung"), QStringLiteral("Lieferant"), QStringLiteral("Menge"),
    QStringLiteral("Preis"), QStringLiteral("Summe"), QStringLiteral("Rabatt"), QStringLiteral("Betrag"),
    // French
    QStringLiteral("TVA"), QStringLiteral("Facture"), QStringLiteral("Fournisseur"), QStringLiteral("Quantité"),
    QStringLiteral("Remise"), QStringLiteral("Montant"), QStringLiteral("Livraison"), QStringLiteral("Commande"),
    // Spanish
    QStringLiteral("IVA"), QStringLiteral("Factura"), QStringLiteral("Cantidad"), QStringLiteral("Precio"),
    QStringLiteral("Proveedor"), QStringLiteral("Descuento"), QStringLiteral("Pedido"), QStringLiteral("Importe"),
    // misspelled
    QStringLiteral("Standart"), QStringLiteral("diacount"), QStringLiteral("Achiv"), QStringLiteral("zerro"),
    QStringLiteral("Tumbnail"), QStringLiteral("Recept"), QStringLiteral("Articul"), QStringLiteral("Halffabrics"),
    QStringLiteral("Transference"), QStringLiteral("transferences"), QStringLiteral("Errro"),
};

// Names of tables and fields met as captions and column heads, found only in this letter case: the
// same letters as a variable ("NettoPrice") or a table ("CHOIFUNC.DBF") are no caption.
const QStringList NamesAsCaptions{QStringLiteral("NETTOPRICE"), QStringLiteral("Choifunc"), QStringLiteral("Choiprod")};

// The parts of a glued word where its letter case changes: "PRIJSNetto" gives "PRIJS", "Netto";
// "AantalStuks" gives "Aantal", "Stuks".
QStringList GluedParts(const QString &word)
{
    static const QRegularExpression part(QStringLiteral(R"(\p{Lu}+(?=\p{Lu}\p{Ll})|\p{Lu}?\p{Ll}+|\p{Lu}+)"),
                                         QRegularExpression::UseUnicodePropertiesOption);
    QStringList parts;
    for (auto it = part.globalMatch(word); it.hasNext();)
        parts << it.next().captured();
    return parts;
}

// The words of NotEnglish that a text holds, whole or glued to another word inside a caption: a
// text with a blank ("Qty (AantalStuks)"), or a word that opens with a run of capitals
// ("PRIJSNetto"). A glued name without either ("NettoPrice", "frBTWCode") is a field or a
// variable of the print forms and does not count.
QStringList ForeignWords(const QString &text)
{
    static const QRegularExpression words(u"\\b(?:(?i:"_s + NotEnglish.join(u'|') + u")|"_s + NamesAsCaptions.join(u'|') + u")\\b"_s,
                                          QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression letters(QStringLiteral(R"(\p{L}+)"), QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression capitalsFirst(QStringLiteral(R"(^\p{Lu}{2})"), QRegularExpression::UseUnicodePropertiesOption);
    static const QSet<QString> known = [] {
        QSet<QString> set;
        for (const QString &word : NotEnglish)
            set.insert(word.toLower());
        return set;
    }();
    QStringList found;
    for (auto it = words.globalMatch(text); it.hasNext();)
        found << it.next().captured();
    const bool caption = text.contains(u' ');
    for (auto it = letters.globalMatch(text); it.hasNext();) {
        const QString word = it.next().captured();
        const QStringList parts = GluedParts(word);
        if (parts.size() < 2 || !(caption || capitalsFirst.match(word).hasMatch()))
            continue;
        for (const QString &part : parts)
            if (known.contains(part.toLower()))
                found << part;
    }
    return found;
}

// Literals of that kind that never reach the screen: names of fields that the tills' tables and
// the print forms use, each allowed only as often as the named file declares it, so that the same
// word as a caption in that file is still found.
struct TNotEnglishName { const char *File; const char *Text; int Count; };
const TNotEnglishName NotEnglishNames[] = {
    {"reports/catalogue/TicketReportView.cpp", "Periode", 1},   // a field of the report's print table
    // the client payments' export columns, which its print forms read by name
    {"reports/catalogue/ClPaymentsView.cpp", "Betaalwijze", 1}, {"reports/catalogue/ClPaymentsView.cpp", "Datum", 1},
    {"reports/catalogue/ClPaymentsView.cpp", "Aantal bonnen", 1}, {"reports/catalogue/ClPaymentsView.cpp", "Waarde", 1},
    {"reports/catalogue/ClPaymentsView.cpp", "Wisselkoers", 1}, {"reports/catalogue/ClPaymentsView.cpp", "Bedrag", 1},
    {"reports/analysis/DelProductsReport.cpp", "Aantal", 1},    // a report value's stored title, hidden by name
    // the supplier invoice header's total field
    {"purchasing/invoices/InvoiceDoc.cpp", "NETTO", 2}, {"purchasing/invoices/VendorInvForm.cpp", "NETTO", 2},
    // the supplier product table's article field and the purchase prices' net price field
    {"purchasing/deliveries/DeliveryData.cpp", "ARTICUL", 1}, {"purchasing/deliveries/DeliveryPrint.cpp", "ARTICUL", 2},
    {"purchasing/invoices/InvoicePrint.cpp", "ARTICUL", 2}, {"purchasing/orders/OrderPrint.cpp", "ARTICUL", 1},
    {"purchasing/stock/StockCheck.cpp", "ARTICUL", 1}, {"products/PurchasePrices.cpp", "NETTOPRICE", 3},
    {"menus/ProductionPrinter.cpp", "eenheid", 2},   // a variable of the production print form
};

} // namespace TextKeysTestDetail

using namespace TextKeysTestDetail;

TEST(TextKeys, EveryKeyInTheSourcesHasItsEnglishText)
{
    const QList<TLiteral> literals = ProgramLiterals();
    ASSERT_GT(literals.size(), 1000) << "the program's sources were not found under " << qPrintable(TestSupport::SourceDir());
    QStringList missing;
    for (const TLiteral &literal : literals)
        if ((LooksLikeKey(literal.Text) || TranslatedKey(literal)) && !NotTexts.contains(literal.Text)
            && !ProgramTexts().contains(literal.Text))
            missing << literal.Where + QStringLiteral(": \"") + literal.Text + u'"';
    EXPECT_TRUE(missing.isEmpty()) << "text keys without an English text in foundation/ProgramTexts.cpp (or, for a "
                                      "name that never reaches the screen, in NotTexts here):\n"
                                   << qPrintable(missing.join(u'\n'));
}

TEST(TextKeys, TheDictionaryHoldsOnlyKeysTheSourcesUse)
{
    QSet<QString> used;
    for (const TLiteral &literal : ProgramLiterals())
        used.insert(literal.Text);
    for (auto it = ProgramTexts().cbegin(); it != ProgramTexts().cend(); ++it) {
        EXPECT_TRUE(used.contains(it.key())) << "no source uses the key " << qPrintable(it.key());
        EXPECT_FALSE(it.value().isEmpty() || LooksLikeKey(it.value())) << qPrintable(it.key()) << " -> " << qPrintable(it.value());
    }
}

TEST(TextKeys, ScannerFindsLiteralsAndTranslationCalls)
{
    const QString source = QStringLiteral(
        "// \"In_comment\"\n"
        "/* \"Block_comment\" */ auto a = Translate(QStringLiteral(\"First_key\"));\n"
        "char q = '\"'; auto b = zrTranslate(u\"SECOND_KEY\"); auto c = Other(\"Plain_name\");\n"
        "auto d = R\"x(Raw_text)x\"; int e = 1'000; auto f = \"esc\\\"aped\";\n");
    const QList<TLiteral> found = Literals(QStringLiteral("x.cpp"), source);
    ASSERT_EQ(found.size(), 4);
    EXPECT_EQ(found[0].Text, "First_key");
    EXPECT_TRUE(found[0].Translated);
    EXPECT_EQ(found[0].Where, "x.cpp:2");
    EXPECT_EQ(found[1].Text, "SECOND_KEY");
    EXPECT_TRUE(TranslatedKey(found[1]));
    EXPECT_EQ(found[2].Text, "Plain_name");
    EXPECT_FALSE(found[2].Translated);
    EXPECT_EQ(found[3].Text, "esc\\\"aped");
    EXPECT_EQ(found[3].Where, "x.cpp:4");
}

TEST(TextKeys, TranslationFallsBackToTheProgramsText)
{
    // No dictionary open: a key shows its English text, any other text stays as written.
    for (auto it = ProgramTexts().cbegin(); it != ProgramTexts().cend(); ++it) {
        EXPECT_EQ(Translate(it.key()), it.value());
        EXPECT_EQ(zrTranslate(it.key()), it.value());
    }
    EXPECT_EQ(Translate(QStringLiteral("Not_a_known_key")), "Not_a_known_key");
}

TEST(TextKeys, AnInstallationsDictionaryStillTranslatesAKey)
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("Tallric.mld")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Language\t1\tEnglish\ten\t1\t1252\nLanguage\t2\tDutch\tnl\t0\t1252\nText\tAdd_popupmenu\t\tToevoegen\n");
    file.close();
    TFileDictionary dictionary;
    dictionary.SetFileName(file.fileName());
    ASSERT_TRUE(dictionary.Open());
    const struct { int Language; const char *Expected; } cases[] = {{-1, "Add"}, {1, "Add"}, {2, "Toevoegen"}, {3, "Add"}};
    for (const auto &c : cases) {
        dictionary.SetLanguage(c.Language);
        EXPECT_EQ(dictionary.Translate(QStringLiteral("Add_popupmenu")), c.Expected) << c.Language;
        EXPECT_EQ(dictionary.Translate(QStringLiteral("Delete_popupmenu")), "Delete") << c.Language;
    }
}

TEST(TextKeys, EnglishTextsHoldNoWordsOfOtherLanguages)
{
    QHash<QString, int> allowed;   // "file\ntext" -> how often that name may stand there
    for (const TNotEnglishName &name : NotEnglishNames)
        allowed.insert(QString::fromLatin1(name.File) + u'\n' + QString::fromLatin1(name.Text), name.Count);
    QStringList found;
    for (const TLiteral &literal : ProgramLiterals()) {
        const QStringList words = ForeignWords(literal.Text);
        if (words.isEmpty())
            continue;
        int &left = allowed[literal.Where.section(u':', 0, 0) + u'\n' + literal.Text];
        if (left-- <= 0)
            found << literal.Where + QStringLiteral(": \"") + literal.Text + QStringLiteral("\" (") + words.join(u", ") + u')';
    }
    EXPECT_TRUE(found.isEmpty()) << "words of another language (or misspelled) in the program's English texts; write "
                                    "the English text (a field name goes into NotEnglishNames here):\n"
                                 << qPrintable(found.join(u'\n'));
}

TEST(TextKeys, ForeignWordsAreFoundAsWholeWords)
{
    const struct { const char *Text; const char *Found; } cases[] = {
        {"Excl. BTW", "BTW"}, {"btw code", "btw"}, {"Periode", "Periode"}, {"Standart price", "Standart"},
        {"Achiv. diacount", "Achiv,diacount"}, {"Quantité", "Quantité"}, {"Pack netto price", "netto"},
        {"Nettonetto unit price", "Nettonetto"}, {"Brutto exc. VAT", "Brutto"},
        {"Excl. VAT", ""}, {"Price ex. VAT", ""}, {"StandartDiscount", ""}, {"frBTWCode", ""}, {"Period", ""},
        {"Include subgroups", ""}, {"Precious", ""},
        {"NettoPrice", ""}, {"GetBruttoAmount", ""}, {"Net net price", ""},
        // misspellings met on the pages, and a field name as a head
        {"Show zerro", "zerro"}, {"Tumbnail", "Tumbnail"}, {"Recept", "Recept"}, {"C_RECEPT", ""},
        {"Articul", "Articul"}, {"ARTICUL", "ARTICUL"}, {"Halffabrics and plates", "Halffabrics"},
        {"Show closed transferences", "transferences"}, {"Errro creating photo", "Errro"},
        {"NETTOPRICE", "NETTOPRICE"}, {"NEW NETTOPRICE", "NETTOPRICE"}, {"Nettoprice", ""}, {"Net price", ""},
        {"Thumbnail", ""}, {"Choifunc", "Choifunc"}, {"CHOIFUNC.DBF", ""}, {"ChoiProd", ""},
        // a foreign word glued into a caption
        {"PRIJSNetto", "PRIJS,Netto"}, {"NETTOPrice", "NETTO"}, {"Qty (AantalStuks)", "Aantal"},
        {"Total ArtikelNr", "Artikel"}, {"BTWCode", "BTW"}, {"frBTWCode", ""}, {"TotalNetto", ""},
        {"Order date", ""}, {"TROrderSupplier", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ForeignWords(QString::fromUtf8(c.Text)).join(u','), QString::fromUtf8(c.Found)) << c.Text;
}

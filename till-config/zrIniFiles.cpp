/*
 * Keeps an ini file in memory as sections of lines, and carries edits back to the file. Loading
 * decodes the file, splits it into lines and lets a callback refuse sections or keys; lookups then
 * go through upper-case indexes that point at the first section or line of a name. Those indexes
 * hold positions, so each removal is followed by a rebuild. Writing only marks lines as changed,
 * and UpdateFile later replays the marked lines onto a freshly opened TQIniFile.
 */
#include "till-config/zrIniFiles.h"

#include "foundation/QIni.h"
#include "platform/os/WinPath.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>

namespace zrIniFilesDetail {

// Shared by the decoder and the encoder, so that loading and the check before writing agree on
// which characters exist.
constexpr const char *IniCodePage = "windows-1252";

QString TrimBoth(const QString &text)
{
    return TzrMemIniFile::TrimBlanks(text, true);
}

void CheckIniText(const QString &text)
{
    if (!TzrMemIniFile::IsStorableText(text))
        throw EQIniException(QStringLiteral(
            "The text holds characters that the ini file's code page (Windows-1252) can not store"));
}

// The file's lines, decoded; bytes that Windows-1252 does not define are refused, since the text
// could never be written back as it was.
QStringList ReadIniLines(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EQIniException(CanNotText(QStringLiteral("read %1").arg(fileName), file.errorString()));
    const QByteArray bytes = file.readAll();
    // readAll returns whatever it got before a failure, so without this check a partly read file
    // would pass for a complete one.
    if (file.error() != QFileDevice::NoError)
        throw EQIniException(CanNotText(QStringLiteral("read %1").arg(fileName), file.errorString()));
    QStringDecoder decoder(IniCodePage, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError() || text.contains(QChar::ReplacementCharacter))
        throw EQIniException(CanNotText(QStringLiteral("read %1").arg(fileName),
                                        QStringLiteral("The file holds bytes that are no Windows-1252 text")));
    QStringList lines;
    qsizetype start = 0;
    // Accepts CR LF, a lone CR and a lone LF as line ends: "a\r\nb\rc" gives a, b and c. The LF of
    // a pair is skipped, so it does not produce an extra empty line.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n')
            continue;
        lines.append(text.mid(start, i - start));
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    // Takes a last line that has no line end; text that does end with one gets no empty line
    // added.
    if (start < text.size())
        lines.append(text.mid(start));
    return lines;
}

// The digits after the leading zeros, so that numbers of any length compare without overflow.
int CompareNumbers(const QString &a, const QString &b)
{
    // Relies on both texts having no leading zeros, so the longer one is the larger number: "9"
    // sorts before "10" by length, and "12" before "15" by comparing characters.
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

// Lookups find the first line of a name.
void RebuildLineIndex(TzrIniSection &section)
{
    section.Index.clear();
    // Runs backwards because insert replaces an earlier entry: for the lines A, B, a the key "A"
    // is first set to 2 and finally to 0.
    for (int i = int(section.Lines.size()) - 1; i >= 0; --i)
        section.Index.insert(section.Lines[std::size_t(i)].Name.toUpper(), i);
}

} // namespace zrIniFilesDetail

using namespace zrIniFilesDetail;

int TzrIniSection::IndexOf(const QString &name) const
{
    return Index.value(name.toUpper(), -1);
}


TzrMemIniFile::TzrMemIniFile(const QString &fileName, TCanAddName onCanAddName)
    : TzrMemIniFile(fileName, std::move(onCanAddName), true)
{
}

// A virtual call made while this constructor runs reaches this class's MyTrim, not a descendant's.
// A descendant with its own trimming therefore passes false for load and calls LoadValues from its
// own constructor.
TzrMemIniFile::TzrMemIniFile(const QString &fileName, TCanAddName onCanAddName, bool load)
    : FFileName(fileName), FOnCanAddName(std::move(onCanAddName))
{
    // Looks for the same file name in another letter case. When none is found, the given name is
    // kept and the load yields no sections.
    if (!fileName.isEmpty() && !QFileInfo::exists(fileName)) {
        const QFileInfo info(fileName);
        const QString found = WinPath::FindNoCase(info.path(), info.fileName());
        if (!found.isEmpty())
            FFileName = found;
    }
    if (load)
        LoadValues();
}

TzrMemIniFile::~TzrMemIniFile() = default;

QString TzrMemIniFile::MyTrim(const QString &value) const
{
    return TrimBoth(value);
}

// Both containers go together, since the index holds positions in FSections. Section pointers and
// references handed out earlier become invalid.
void TzrMemIniFile::Clear()
{
    FSections.clear();
    FSectionIndex.clear();
}

// Discards unsaved changes as well. The old content is cleared before the file is read, so a read
// that raises leaves the object empty.
void TzrMemIniFile::LoadValues()
{
    Clear();
    if (FFileName.isEmpty() || !QFileInfo::exists(FFileName))
        return;
    const QStringList lines = ReadIniLines(FFileName);
    TzrIniSection *current = nullptr;
    bool skipping = true;   // before the first header, and inside a refused section
    for (const QString &raw : lines) {
        const QString line = TrimBoth(raw);
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            const QString name = TrimBoth(line.mid(1, line.size() - 2));
            bool canAdd = true;
            if (FOnCanAddName)
                FOnCanAddName(name, true, canAdd);
            // A refused header also drops the lines under it, up to the next accepted header.
            skipping = !canAdd;
            // The pointer stays good while more sections are added, because the vector holds
            // pointers and growing it does not move the sections themselves.
            current = canAdd ? &AddSection(name) : nullptr;
            continue;
        }
        if (skipping || !current)
            continue;
        // Splits at the first equals sign only: "a = b=c" becomes the name "a" and the value
        // "b=c".
        const qsizetype equals = line.indexOf(u'=');
        TzrIniLine entry;
        if (equals >= 0) {
            entry.Name = TrimBoth(line.left(equals));
            // The line has already lost its outer blanks, so MyTrim only decides about those
            // directly after the equals sign.
            entry.Value = MyTrim(line.mid(equals + 1));
        } else {
            entry.Name = line;
            entry.Bare = true;
        }
        bool canAdd = true;
        if (FOnCanAddName)
            FOnCanAddName(entry.Name, false, canAdd);
        if (!canAdd)
            continue;
        current->Lines.push_back(std::move(entry));
    }
    // Lines were appended without touching the line indexes, so these are built once here;
    // AddSection has kept the section index up to date.
    for (auto &section : FSections)
        RebuildLineIndex(*section);
}

TzrIniSection *TzrMemIniFile::FindSection(const QString &section) const
{
    const int index = FSectionIndex.value(section.toUpper(), -1);
    return index < 0 ? nullptr : FSections[std::size_t(index)].get();
}

int TzrMemIniFile::IndexOfSection(const QString &section) const
{
    return FSectionIndex.value(section.toUpper(), -1);
}

const TzrIniSection *TzrMemIniFile::GetSectionKeyStrings(const QString &section) const
{
    return FindSection(section);
}

int TzrMemIniFile::GetSectionKeyCount(const QString &section) const
{
    const TzrIniSection *found = FindSection(section);
    return found ? int(found->Lines.size()) : 0;
}

QString TzrMemIniFile::ReadString(const QString &section, const QString &ident, const QString &def) const
{
    const TzrIniSection *found = FindSection(section);
    if (!found)
        return def;
    const int line = found->IndexOf(ident);
    // A bare line counts as found and gives its empty value, not def.
    return line < 0 ? def : found->Lines[std::size_t(line)].Value;
}

void TzrMemIniFile::WriteString(const QString &section, const QString &ident, const QString &value)
{
    // All three texts are checked before anything is touched, so a refused one leaves no new
    // section or half-changed line behind.
    CheckIniText(section);
    CheckIniText(ident);
    CheckIniText(value);
    TzrIniSection *found = FindSection(section);
    if (!found)
        found = &AddSection(section);
    const int index = found->IndexOf(ident);
    if (index >= 0) {
        TzrIniLine &line = found->Lines[std::size_t(index)];
        // Writing the same value again does not mark the line, so it causes no write-back. A bare
        // line always becomes a key line, even with an empty value.
        if (line.Bare || line.Value != value) {
            line.Name = ident;
            line.Value = value;
            line.Bare = false;
            line.Changed = true;
        }
        return;
    }
    // The size before the append is the position of the new line. The name was not found above, so
    // no earlier entry is replaced.
    found->Index.insert(ident.toUpper(), int(found->Lines.size()));
    found->Lines.push_back({ident, value, false, true});
}

QStringList TzrMemIniFile::ReadSection(const QString &section) const
{
    QStringList names;
    if (const TzrIniSection *found = FindSection(section))
        for (const TzrIniLine &line : found->Lines)
            names << line.Name;
    return names;
}

QStringList TzrMemIniFile::ReadSections() const
{
    QStringList names;
    for (const auto &section : FSections)
        names << section->Name;
    return names;
}

QStringList TzrMemIniFile::ReadSectionValues(const QString &section) const
{
    QStringList lines;
    if (const TzrIniSection *found = FindSection(section))
        for (const TzrIniLine &line : found->Lines)
            lines << line.Text();
    return lines;
}

void TzrMemIniFile::EraseSection(const QString &section)
{
    const int index = IndexOfSection(section);
    if (index < 0)
        return;
    FSections.erase(FSections.begin() + index);
    // Later sections have moved down by one, so their stored positions are stale. A second section
    // of the same name now becomes the one that lookups find.
    RebuildSectionIndex();
}

void TzrMemIniFile::DeleteKey(const QString &section, const QString &ident)
{
    TzrIniSection *found = FindSection(section);
    const int index = found ? found->IndexOf(ident) : -1;
    if (index < 0)
        return;
    found->Lines.erase(found->Lines.begin() + index);
    // Renumbers the lines behind the deleted one; a later line of the same name becomes visible to
    // lookups.
    RebuildLineIndex(*found);
}

bool TzrMemIniFile::SectionExists(const QString &section) const
{
    return GetSectionKeyCount(section) > 0;
}

TzrIniSection &TzrMemIniFile::AddSection(const QString &section)
{
    auto added = std::make_unique<TzrIniSection>();
    added->Name = section;
    // Keeps an existing position, so a repeated name still leads to its first section. The new one
    // is reached through the returned reference or by its number.
    FSectionIndex.insert(section.toUpper(), FSectionIndex.value(section.toUpper(), int(FSections.size())));
    FSections.push_back(std::move(added));
    return *FSections.back();
}

void TzrMemIniFile::RebuildSectionIndex()
{
    FSectionIndex.clear();
    for (int i = int(FSections.size()) - 1; i >= 0; --i)
        FSectionIndex.insert(FSections[std::size_t(i)]->Name.toUpper(), i);
}

QString TzrMemIniFile::VariantNumber(const QString &section, const QString &prefix)
{
    if (section.size() <= prefix.size() || !section.startsWith(prefix, Qt::CaseInsensitive))
        return QString();
    const QString digits = section.mid(prefix.size());
    // Compares with 0 to 9 directly, so digits of other scripts do not count.
    for (const QChar c : digits)
        if (c < u'0' || c > u'9')
            return QString();
    qsizetype zeros = 0;
    // Stops before the last digit, so that zero keeps one: "007" gives "7" and "000" gives "0",
    // not the empty text that means no variant.
    while (zeros + 1 < digits.size() && digits[zeros] == u'0')
        ++zeros;
    return digits.mid(zeros);
}

TTagStringList TzrMemIniFile::GetGroupedSectionList(const QString &baseSection, const QString &prefix) const
{
    TTagStringList result;
    // Lets the caller cut the number off a variant's name without knowing the prefix.
    result.Tag = int(prefix.size());
    struct Variant {
        QString Name, Number;
    };
    std::vector<Variant> variants;
    for (const auto &section : FSections) {
        QString number = VariantNumber(section->Name, prefix);
        if (!number.isEmpty())
            variants.push_back({section->Name, std::move(number)});
    }
    // The stable sort keeps file order for equal numbers, such as a prefix followed by "2" and by
    // "02".
    std::stable_sort(variants.begin(), variants.end(),
                     [](const Variant &a, const Variant &b) { return CompareNumbers(a.Number, b.Number) < 0; });
    // The base section comes first whether or not the file has it.
    result << baseSection;
    for (const Variant &variant : variants)
        result << variant.Name;
    return result;
}

QString TzrMemIniFile::TrimBlanks(const QString &text, bool left)
{
    // Blanks as the ini format knows them: every character up to the space.
    qsizetype begin = 0;
    qsizetype end = text.size();
    // The bound check ends the loop on text made only of blanks, which comes out empty.
    while (left && begin < end && text[begin].unicode() <= 0x20)
        ++begin;
    while (end > begin && text[end - 1].unicode() <= 0x20)
        --end;
    return text.mid(begin, end - begin);
}

bool TzrMemIniFile::IsStorableText(const QString &text)
{
    // Plain ASCII text needs no encoder. The first other character has the whole text converted,
    // and that one result decides: the euro sign passes, a Cyrillic letter does not.
    for (const QChar c : text)
        if (c.unicode() >= 0x80) {
            QStringEncoder encoder(IniCodePage, QStringConverter::Flag::Stateless);
            const QByteArray bytes = encoder.encode(text);   // the conversion runs here
            return !encoder.hasError();
        }
    return true;
}

// Erased sections and keys leave no mark, so removals alone do not count as a change.
bool TzrMemIniFile::HasChanges() const
{
    for (const auto &section : FSections)
        for (const TzrIniLine &line : section->Lines)
            if (line.Changed && !line.Bare)
                return true;
    return false;
}

void TzrMemIniFile::UpdateFile()
{
    if (FFileName.isEmpty() || !HasChanges())
        return;
    TQIniFile file(FFileName, true);
    for (const auto &section : FSections)
        for (const TzrIniLine &line : section->Lines) {
            // A bare line stays as the file has it; a value another program wrote meanwhile is
            // kept unless it was changed here too.
            if (line.Bare || !line.Changed)
                continue;
            // The existence test matters for empty values: a missing key also reads as empty, and
            // a new key with no value would otherwise be taken for already written.
            if (file.ValueExists(section->Name, line.Name)
                && MyTrim(file.ReadString(section->Name, line.Name, QString())) == line.Value)
                continue;
            file.WriteString(section->Name, line.Name, line.Value);
        }
    if (file.Modified()) {
        try {
            file.UpdateFile();
        } catch (const EQIniException &) {
            // Drops the pending edits in the file object and passes the error on. The loop below
            // is then not reached, so the lines stay marked and a later call tries them again.
            file.DiscardChanges();
            throw;
        }
    }
    // Also clears the marks of lines that were skipped because the file already held their value.
    for (const auto &section : FSections)
        for (TzrIniLine &line : section->Lines)
            line.Changed = false;
}

/*
 * Keeps an ini text as a list of line objects, answers reads and writes by section and value name,
 * and writes the whole text back. The constructor splits the file's bytes and Parse turns each
 * line into a section, value, comment or garbage line. The line list owns these in file order,
 * while the section and value lists hold plain pointers to the same objects for lookup, so a line
 * must leave its name list before the line list destroys it. Changes set FModified, on which the
 * destructor saves. A save goes through a renamed copy or, failing that, in place, and a thread's
 * TQIniSaveRun caches folder listings between saves.
 */
#include "foundation/QIni.h"

#include "foundation/logging.h"
#include "platform/os/WinPath.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QThread>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

// Folder makes a missing record, while Listed only looks. Code that merely corrects a listing uses
// Listed, so a folder nobody has asked about costs nothing.
struct TQIniSaveRunAccess {
    // The one spelling of a folder's path that the run keys its folders by.
    static QString FolderKey(const QString &folder) { return QDir::cleanPath(QDir(folder).absolutePath()); }
    // The run's record of `folder`, made on first use.
    static TQIniSaveRun::TFolder &Folder(TQIniSaveRun &run, const QString &folder)
    {
        auto &entry = run.FFolders[FolderKey(folder)];
        if (!entry)
            entry = std::make_shared<TQIniSaveRun::TFolder>();
        // The record lives behind a shared pointer, so this reference stays good when the map
        // grows and moves its entries.
        return *entry;
    }
    static TQIniSaveRun::TFolder *Listed(TQIniSaveRun &run, const QString &folder)
    {
        const auto it = run.FFolders.constFind(FolderKey(folder));
        return it == run.FFolders.constEnd() ? nullptr : it->get();
    }
};

namespace QIniDetail {

constexpr const char *CodePage = "windows-1252";

// Blanks as the ini format knows them: every character up to the space, nothing beyond.
bool IsBlank(QChar c)
{
    return c.unicode() <= 0x20;
}

// Cuts control characters as well as spaces, but not a no-break space (0xA0), which stays part of
// a name or value.
QString Trim(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

QString TrimRight(const QString &text)
{
    qsizetype end = text.size();
    while (end > 0 && IsBlank(text[end - 1]))
        --end;
    return text.left(end);
}

// Names that differ only in letter case share one key, so "Width" and "WIDTH" are the same value.
QString Key(const QString &name)
{
    return name.toUpper();
}

bool IsAscii(const QString &text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

QByteArray Encode(const QString &text, bool *ok)
{
    *ok = true;
    // ASCII characters have the same bytes in Windows-1252, so plain text needs no encoder and
    // cannot fail.
    if (IsAscii(text))
        return text.toLatin1();
    QStringEncoder encoder(CodePage, QStringConverter::Flag::Stateless);
    // The conversion runs when the encoder's result is turned into a QByteArray, so hasError tells
    // something only after this line.
    QByteArray bytes = encoder.encode(text);
    *ok = !encoder.hasError();
    return bytes;
}

QString Decode(const QByteArray &bytes)
{
    QStringDecoder decoder(CodePage, QStringConverter::Flag::Stateless);
    return decoder.decode(bytes);
}

// The setters call this before they change a line, so text that cannot be stored is refused at
// once and not first at the save. Parse fills its lines without it.
void CheckEncodable(const QString &text)
{
    bool ok = false;
    Encode(text, &ok);
    if (!ok)
        throw EQIniException(QStringLiteral(
            "The text holds characters that the ini file's code page (Windows-1252) can not store"));
}

// The section name of a header line, or an empty text when the line is no header.
QString SectionName(const QString &trimmed)
{
    // "[ A ]" gives "A". "[]" fails the size test and "[  ]" the second one, because only "]" is
    // left after trimming, so an empty name is never taken for a header.
    if (trimmed.size() > 2 && trimmed.startsWith(u'[') && trimmed.endsWith(u']')
        && Trim(trimmed.mid(1)) != QLatin1String("]"))
        return Trim(trimmed.mid(1, trimmed.size() - 2));
    return QString();
}

// One slash is enough: "/a=1" is a comment and not a value named "/a".
bool IsComment(const QString &trimmed)
{
    return trimmed.startsWith(u';') || trimmed.startsWith(u'/');
}

// Lines split at CR LF, LF or CR, each with its own line end.
QList<QPair<QByteArray, QByteArray>> SplitLines(const QByteArray &bytes)
{
    QList<QPair<QByteArray, QByteArray>> lines;
    qsizetype start = 0;
    const qsizetype size = bytes.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char c = bytes[i];
        if (c != '\r' && c != '\n')
            continue;
        // CR LF counts as one line end. In "a\r\nb" the CR at 1 gives length 2, i moves on to the
        // LF at 2 and the next line starts at 3. Without the skip the LF would add an empty line.
        const qsizetype endLength = (c == '\r' && i + 1 < size && bytes[i + 1] == '\n') ? 2 : 1;
        lines.append({bytes.mid(start, i - start), bytes.mid(i, endLength)});
        i += endLength - 1;
        start = i + 1;
    }
    // Only a rest without a line end is added here, so "a\n" is one line and not a line followed
    // by an empty one.
    if (start < size)
        lines.append({bytes.mid(start), QByteArray()});
    return lines;
}

// Integer text as the ini file reads it: leading blanks, a sign, decimal digits or
// hexadecimal after "$" or "0x".
bool ParseInteger(const QString &value, int *result)
{
    // Leading blanks are skipped but trailing ones are not: "12 " fails at the blank. The result
    // is written only on success, so callers can preset it with their default.
    qsizetype i = 0;
    while (i < value.size() && IsBlank(value[i]))
        ++i;
    QStringView text = QStringView(value).mid(i);
    bool negative = false;
    if (text.startsWith(u'-') || text.startsWith(u'+')) {
        negative = text.startsWith(u'-');
        text = text.mid(1);
    }
    int base = 10;
    if (text.startsWith(u'$')) {
        base = 16;
        // A lone "$" leaves no digits and fails at the empty test. "0x" alone is too short for the
        // hexadecimal branch and fails at its "x" as a decimal text.
        text = text.mid(1);
    } else if (text.size() > 2 && (text.startsWith(u"0x") || text.startsWith(u"0X"))) {
        base = 16;
        text = text.mid(2);
    }
    if (text.isEmpty())
        return false;
    std::uint64_t magnitude = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        int digit = -1;
        if (u >= '0' && u <= '9')
            digit = u - '0';
        else if (base == 16 && u >= 'a' && u <= 'f')
            digit = u - 'a' + 10;
        else if (base == 16 && u >= 'A' && u <= 'F')
            digit = u - 'A' + 10;
        if (digit < 0)
            return false;
        magnitude = magnitude * std::uint64_t(base) + std::uint64_t(digit);
        // Tested after each digit, so the 64-bit magnitude cannot wrap however long the text is:
        // at most 0xFFFFFFFF * 16 + 15 is reached before the test.
        if (magnitude > 0xFFFFFFFFull)
            return false;
    }
    // A hexadecimal text names the 32 bits: $FFFFFFFF is -1.
    const std::int64_t unsignedValue = base == 16 ? std::int64_t(std::int32_t(std::uint32_t(magnitude)))
                                                  : std::int64_t(magnitude);
    // The sign is applied in 64 bits, so "-2147483648" is accepted while "2147483648" is out of
    // range. "-$80000000" fails too: the digits already mean -2147483648, and negating that
    // exceeds the int range.
    const std::int64_t signedValue = negative ? -unsignedValue : unsignedValue;
    if (signedValue > std::numeric_limits<int>::max() || signedValue < std::numeric_limits<int>::min())
        return false;
    *result = int(signedValue);
    return true;
}

// A save writes the whole text into a copy beside the file, "<file>.saving-<6 letters or
// digits>", and renames it over the file. A copy older than this was left by a save that never
// finished (a killed or cut-off writer) and goes at the next save.
constexpr const char *SavingMark = ".saving-";
constexpr int SavingSuffixLength = 6;
// The age keeps a save from removing the copy that another program is writing at this moment.
constexpr int StaleSavingSeconds = 300;

QByteArray SavingName(const QByteArray &path)
{
    static constexpr char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray name = path + SavingMark;
    // The array's size counts the closing zero, so one is taken off to draw only from the
    // characters themselves.
    for (int i = 0; i < SavingSuffixLength; ++i)
        name += Letters[QRandomGenerator::global()->bounded(int(sizeof(Letters) - 1))];
    return name;
}

// The save run of this thread, if any.
thread_local TQIniSaveRun *CurrentSaveRun = nullptr;

// The copies in `folder` left by saves that did not finish, by the name of the file saved.
QHash<QString, QStringList> StaleSavingCopies(const QDir &folder)
{
    QHash<QString, QStringList> stale;
    const QString mark = QLatin1String(SavingMark);
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-StaleSavingSeconds);
    const QFileInfoList entries = folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        const QString name = entry.fileName();
        // The mark is looked for at a fixed distance from the end. "a.ini.saving-Ab3xYz" has 19
        // characters, so at is 19 - 6 - 8 = 5 and the name before it is "a.ini". Names too short
        // for mark and suffix give a negative position and are passed over.
        const qsizetype at = name.size() - SavingSuffixLength - mark.size();
        if (at < 0 || QStringView(name).mid(at, mark.size()) != mark || entry.isSymLink() || entry.lastModified() >= before)
            continue;
        stale[name.left(at)].append(name);
    }
    return stale;
}

// Without a save run each save lists the folder again. Within a run the folder is listed once, and
// later saves of its other files take their copies from that list.
void RemoveStaleSavingCopies(const QString &fileName)
{
    const QFileInfo target(fileName);
    const QDir folder = target.absoluteDir();
    QStringList copies;
    if (TQIniSaveRun *run = CurrentSaveRun) {
        auto &listed = TQIniSaveRunAccess::Folder(*run, folder.path());
        if (!listed.StaleListed) {
            listed.Stale = StaleSavingCopies(folder);
            listed.StaleListed = true;
        }
        // take removes the entry, so a second save of the same file in this run does not try to
        // delete the same copies again.
        copies = listed.Stale.take(target.fileName());
    } else {
        copies = StaleSavingCopies(folder).value(target.fileName());
    }
    for (const QString &copy : std::as_const(copies)) {
        const QString path = folder.filePath(copy);
        // A failed removal is passed over, and the save goes on. Another program may have removed
        // the copy first.
        if (QFile::remove(path)) {
            TQIniSaveRun::Removed(path);
            Logger()->Log(QStringLiteral("%1 was left by a save that did not finish and was removed.").arg(path), ltWarning);
        }
    }
}

// The file of that name in `folder` whatever its letter case (WinPath::FindNoCase), through the
// listing of this thread's save run when there is one.
QString FindNoCase(const QString &folder, const QString &name)
{
    TQIniSaveRun *run = CurrentSaveRun;
    if (!run)
        return WinPath::FindNoCase(folder, name);
    auto &listed = TQIniSaveRunAccess::Folder(*run, folder);
    // The folder is read at the first search only. From then on Saved and TQIniSaveRun::Removed
    // have to keep the names true, or a later search in this run would answer from an old listing.
    if (!listed.Names)
        listed.Names = std::make_unique<WinPath::TNoCaseFolder>(folder);
    return listed.Names->Find(name);
}

// A save made the file at `path`: a run that has its folder listed learns its name.
void Saved(const QString &path)
{
    if (TQIniSaveRun *run = CurrentSaveRun) {
        const QFileInfo info(path);
        if (auto *listed = TQIniSaveRunAccess::Listed(*run, info.absolutePath()); listed && listed->Names)
            listed->Names->Added(info.fileName());
    }
}

// Writes all of `bytes` at the start of the file; false (errno set) when it could not.
bool WriteAllAt(int fd, const QByteArray &bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.constData() + done, size_t(bytes.size() - done), done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        // A write of nothing would loop forever, and it sets no errno, so it is made an error here
        // for the caller's message.
        if (n == 0) {
            errno = EIO;
            return false;
        }
        done += n;
    }
    return true;
}

} // namespace QIniDetail

// ---- lines ----

TQIniLine::TQIniLine(TQIniLineList *lines) : FIniLines(lines), FLineEnd(lines->FNewLineEnd) {}

TQIniLine::~TQIniLine() = default;

// FIndex is only a cached place. It is used when the list really holds this line there, else the
// list is searched and the answer kept; -1 means the line is not in the list.
int TQIniLine::MyIndex() const
{
    if (FIndex < 0 || FIndex >= FIniLines->Count() || FIniLines->Items(FIndex) != this)
        FIndex = FIniLines->IndexOf(this);
    return FIndex;
}

TQIniFile *TQIniLine::IniFile() const
{
    return FIniLines->IniFile();
}

QString TQIniLine::GetText() const
{
    return QString();
}

void TQIniLine::Changed() const
{
    if (TQIniFile *file = IniFile())
        file->FModified = true;
}

void TQIniTextLine::SetText(const QString &text)
{
    QIniDetail::CheckEncodable(text);
    FText = text;
    Changed();
}

void TQIniNamedLine::SetName(const QString &name)
{
    // SetText comes first because it throws on text that cannot be stored; the name and the list's
    // index are then both unchanged. A line that is in no name list yet, as in AddNew, has no
    // index to drop.
    SetText(name);
    if (FNamedList)
        FNamedList->Changed();
}

void TQIniValue::SetValue(const QString &value)
{
    QIniDetail::CheckEncodable(value);
    FValue = value;
    Changed();
}

// Rebuilt from the two parts, so the blanks before the equals sign and at both ends of the line
// are not kept: " x = 1 " is saved as "x= 1".
QString TQIniValue::GetText() const
{
    return Name() + u'=' + FValue;
}

void TQIniValue::SetLine(const QString &line)
{
    const QString trimmed = QIniDetail::Trim(line);
    const qsizetype equals = trimmed.indexOf(u'=');
    // An index below 1 covers both a missing equals sign (-1) and an empty name (0).
    if (equals < 1 || QIniDetail::IsComment(trimmed))
        throw EQIniException(QStringLiteral("Invalid value line %1.").arg(line));
    SetName(QIniDetail::Trim(trimmed.left(equals)));
    SetValue(trimmed.mid(equals + 1));
}

TQIniSection::TQIniSection(TQIniLineList *lines)
    : TQIniNamedLine(lines), FValues(std::make_unique<TQIniValueList>(lines, this))
{
}

TQIniSection::~TQIniSection() = default;

QString TQIniSection::GetText() const
{
    return u'[' + Name() + u']';
}

void TQIniSection::SetLine(const QString &line)
{
    const QString name = QIniDetail::SectionName(QIniDetail::Trim(line));
    if (name.isEmpty())
        throw EQIniException(QStringLiteral("Invalid section name %1.").arg(line));
    SetName(name);
}

// ---- name lists ----

TQIniNamedLineList::TQIniNamedLineList(TQIniLineList *lines) : FIniLines(lines) {}

TQIniNamedLineList::~TQIniNamedLineList() = default;

// The index is built at the first lookup after a change. Of several lines with one name the last
// wins, because insert replaces the earlier entry: with x=1 and x=2 in one section, x reads as 2.
int TQIniNamedLineList::IndexOf(const QString &name) const
{
    if (!FLineHashValid) {
        FLineHash.clear();
        for (int i = 0; i < FItems.size(); ++i)
            FLineHash.insert(QIniDetail::Key(FItems[i]->Name()), i);
        FLineHashValid = true;
    }
    return FLineHash.value(QIniDetail::Key(name), -1);
}

TQIniNamedLine *TQIniNamedLineList::FindItem(const QString &name) const
{
    const int index = IndexOf(name);
    return index < 0 ? nullptr : FItems[index];
}

TQIniNamedLine *TQIniNamedLineList::AddNew(const QString &name)
{
    std::unique_ptr<TQIniNamedLine> line = CreateLine();
    line->SetName(name);
    return AddNamedLine(std::move(line));
}

// Enters a line that already stands in the line list. It keeps a valid index valid, with the last
// duplicate winning as in a rebuild, and does not mark the file as changed, so Parse can use it
// too.
void TQIniNamedLineList::Append(TQIniNamedLine *line)
{
    FItems.append(line);
    line->FNamedList = this;
    if (FLineHashValid)
        FLineHash.insert(QIniDetail::Key(line->Name()), int(FItems.size()) - 1);
}

// Takes the line out of the name list without destroying it. The line must still be alive, since
// its name is read below, so callers delete it from the line list afterwards. DeleteKey and
// EraseSection pass the index IndexOf gave, which is the last line of that name.
void TQIniNamedLineList::Delete(int index)
{
    TQIniNamedLine *line = FItems.takeAt(index);
    if (line->FNamedList == this)
        line->FNamedList = nullptr;
    if (!FLineHashValid)
        return;
    // Keep the index instead of rebuilding it: later entries move down by one, and a removed
    // last entry of a name hands over to an earlier duplicate.
    const QString key = QIniDetail::Key(line->Name());
    for (auto it = FLineHash.begin(); it != FLineHash.end(); ++it)
        if (it.value() > index)
            --it.value();
    if (FLineHash.value(key, -1) == index) {
        FLineHash.remove(key);
        // With the names A, B, A the index holds A at 2. Deleting 2 drops that entry, and the
        // search downward finds A at 0, which is what lookups return from then on.
        for (int i = index - 1; i >= 0; --i)
            if (QIniDetail::Key(FItems[i]->Name()) == key) {
                FLineHash.insert(key, i);
                break;
            }
    }
}

void TQIniNamedLineList::FileChanged()
{
    if (TQIniFile *file = FIniLines->IniFile())
        file->FModified = true;
}

void TQIniNamedLineList::Changed()
{
    FLineHashValid = false;
}

std::unique_ptr<TQIniNamedLine> TQIniValueList::CreateLine()
{
    return std::make_unique<TQIniValue>(FIniLines);
}

// A new value goes right behind the section's last value, or behind the header when there is none.
// With the header at 0, x=1 at 1, a blank line at 2 and the next header at 3, it is inserted at 2,
// ahead of the blank line.
TQIniNamedLine *TQIniValueList::AddNamedLine(std::unique_ptr<TQIniNamedLine> line)
{
    int position = -1;
    if (TQIniNamedLine *last = Last())
        position = last->MyIndex();
    if (position < 0)
        position = FSection->MyIndex();
    auto *added = static_cast<TQIniNamedLine *>(
        position < 0 ? FIniLines->Add(std::move(line)) : FIniLines->Insert(position + 1, std::move(line)));
    Append(added);
    FileChanged();
    return added;
}

std::unique_ptr<TQIniNamedLine> TQIniSectionList::CreateLine()
{
    return std::make_unique<TQIniSection>(FIniLines);
}

TQIniNamedLine *TQIniSectionList::AddNamedLine(std::unique_ptr<TQIniNamedLine> line)
{
    auto *added = static_cast<TQIniNamedLine *>(FIniLines->Add(std::move(line)));
    Append(added);
    FileChanged();
    return added;
}

// ---- the line list ----

TQIniLineList::TQIniLineList(TQIniFile *file)
    : FIniFile(file), FSections(std::make_unique<TQIniSectionList>(this))
{
}

TQIniLineList::~TQIniLineList()
{
    Clear();
}

int TQIniLineList::IndexOf(const TQIniLine *line) const
{
    for (std::size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].get() == line)
            return int(i);
    return -1;
}

TQIniLine *TQIniLineList::Insert(int index, std::unique_ptr<TQIniLine> line)
{
    TQIniLine *inserted = line.get();
    FItems.insert(FItems.begin() + index, std::move(line));
    // The new line and those behind it have moved, so their cached indexes are set again. MyIndex
    // then answers without a search.
    for (std::size_t i = std::size_t(index); i < FItems.size(); ++i)
        FItems[i]->FIndex = int(i);
    return inserted;
}

void TQIniLineList::Delete(int index)
{
    FItems.erase(FItems.begin() + index);
    for (std::size_t i = std::size_t(index); i < FItems.size(); ++i)
        FItems[i]->FIndex = int(i);
}

void TQIniLineList::Clear()
{
    // The section list holds plain pointers to lines that FItems owns, so it is emptied first and
    // its index dropped.
    FSections->FItems.clear();
    FSections->Changed();
    FItems.clear();
}

// ---- the file ----

TQIniFile::TQIniFile(const QString &fileName, bool doNotWriteDefaults)
    : FLines(std::make_unique<TQIniLineList>(this)), FDoNotWriteDefaults(doNotWriteDefaults)
{
    FFileName = fileName;
    if (!fileName.isEmpty() && !QFileInfo::exists(fileName)) {
        // The name is not there as spelled, so the file is looked for with any letter case. The
        // name found is the one that later saves use.
        const QFileInfo info(fileName);
        FFileName = QIniDetail::FindNoCase(info.path(), info.fileName());
    }
    if (FFileName.isEmpty() || !QFileInfo::exists(FFileName)) {
        // Clear marks the file as changed, so a named file that does not exist is written by the
        // destructor even when nothing was added.
        Clear();
        return;
    }
    QFile file(FFileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EQIniException(CanNotText(QStringLiteral("read %1").arg(FFileName), file.errorString()));
    const QByteArray bytes = file.readAll();
    // readAll returns what it got before an error. Throwing here keeps a partial text from
    // becoming the model, and since a constructor that throws runs no destructor, nothing is saved
    // over the file.
    if (file.error() != QFileDevice::NoError)
        throw EQIniException(CanNotText(QStringLiteral("read %1").arg(FFileName), file.errorString()));

    QList<TRawLine> lines;
    for (const auto &[text, lineEnd] : QIniDetail::SplitLines(bytes))
        lines.append({QIniDetail::Decode(text), lineEnd});
    // The first line end found is used for lines added later, so a file with LF ends gets no CR LF
    // lines. With no line end in the file the list's own setting stays.
    for (const TRawLine &line : std::as_const(lines))
        if (!line.LineEnd.isEmpty()) {
            FLines->FNewLineEnd = line.LineEnd;
            break;
        }
    Parse(lines);
    FModified = false;
}

// A failure at this point reaches only the log. A caller that must know whether the file was saved
// calls UpdateFile first; FModified is then false and nothing is written again.
TQIniFile::~TQIniFile()
{
    if (!FModified || FFileName.isEmpty())
        return;
    try {
        UpdateFile();
    } catch (const EQIniException &) {
        // UpdateFile has logged it; a destructor cannot pass it on.
    }
}

// Fills FText and FValue directly, without the setters, so loading neither checks the code page
// nor marks the file as changed. Lines it can't place are kept as garbage with their text, so they
// survive a save unless they stand at the end.
void TQIniFile::Parse(const QList<TRawLine> &lines)
{
    TQIniSectionList &sections = FLines->Sections();
    TQIniSection *current = nullptr;
    for (const TRawLine &raw : lines) {
        const QString trimmed = QIniDetail::Trim(raw.Text);
        // Any line starting with a bracket ends the current section, even a malformed one such as
        // "[A". The values below it become garbage and are not counted to the section above.
        if (trimmed.startsWith(u'['))
            current = nullptr;
        std::unique_ptr<TQIniLine> line;
        const QString sectionName = QIniDetail::SectionName(trimmed);
        const qsizetype equals = trimmed.indexOf(u'=');
        if (!sectionName.isEmpty()) {
            auto section = std::make_unique<TQIniSection>(FLines.get());
            section->FText = sectionName;
            // The pointer stays good after the move below, which hands over ownership but leaves
            // the object where it is.
            current = section.get();
            line = std::move(section);
        } else if (QIniDetail::IsComment(trimmed)) {
            auto comment = std::make_unique<TQIniCommentLine>(FLines.get());
            comment->FText = raw.Text;
            line = std::move(comment);
        } else if (current && equals >= 1) {
            auto value = std::make_unique<TQIniValue>(FLines.get());
            value->FText = QIniDetail::Trim(trimmed.left(equals));
            value->FValue = trimmed.mid(equals + 1);
            line = std::move(value);
        } else {
            auto garbage = std::make_unique<TQIniGarbageLine>(FLines.get());
            garbage->FText = raw.Text;
            line = std::move(garbage);
        }
        line->FLineEnd = raw.LineEnd;
        TQIniLine *added = FLines->Add(std::move(line));
        // The line already has its place in the file, so it is only appended to its name list.
        // AddNamedLine would insert it a second time.
        if (auto *section = dynamic_cast<TQIniSection *>(added))
            sections.Append(section);
        else if (auto *value = dynamic_cast<TQIniValue *>(added))
            current->Values().Append(value);
    }
}

// A read can change the file: unless FDoNotWriteDefaults is set, a missing value is added with the
// default, which makes the file modified and due for a save.
QString TQIniFile::ReadString(const QString &section, const QString &name, const QString &def)
{
    if (TQIniSection *found = FLines->Sections().FindSection(section)) {
        if (TQIniValue *value = found->Values().FindValue(name))
            return value->Value();
        if (!FDoNotWriteDefaults)
            static_cast<TQIniValue *>(found->Values().AddNew(name))->SetValue(def);
        return def;
    }
    if (!FDoNotWriteDefaults)
        WriteString(section, name, def);
    return def;
}

void TQIniFile::WriteString(const QString &section, const QString &name, const QString &value)
{
    // All three texts are checked before anything is added, so a refused value does not leave a
    // new empty section or value behind.
    QIniDetail::CheckEncodable(section);
    QIniDetail::CheckEncodable(name);
    QIniDetail::CheckEncodable(value);
    TQIniSection *found = FLines->Sections().FindSection(section);
    if (!found)
        found = AddSection(section);
    TQIniValue *line = found->Values().FindValue(name);
    if (!line)
        line = static_cast<TQIniValue *>(found->Values().AddNew(name));
    line->SetValue(value);
    FModified = true;
}

// A text that is no integer, such as "12abc", gives the default but stays in the file; only a
// missing value is written.
int TQIniFile::ReadInteger(const QString &section, const QString &name, int def)
{
    int result = def;
    if (!QIniDetail::ParseInteger(ReadString(section, name, QString::number(def)), &result))
        return def;
    return result;
}

bool TQIniFile::TryToInt(const QString &text, int *value)
{
    return QIniDetail::ParseInteger(text, value);
}

void TQIniFile::WriteInteger(const QString &section, const QString &name, int value)
{
    WriteString(section, name, QString::number(value));
}

// The C locale keeps the point as decimal sign whatever the user's language is. The default passes
// through the same 15 digits as a stored value, so 0.1 + 0.2 comes back as 0.3. Texts for infinity
// or not-a-number give the default.
double TQIniFile::ReadFloat(const QString &section, const QString &name, double def)
{
    const QString text = QIniDetail::Trim(ReadString(section, name, QLocale::c().toString(def, 'g', 15)));
    bool ok = false;
    const double value = QLocale::c().toDouble(text, &ok);
    return ok && std::isfinite(value) ? value : def;
}

void TQIniFile::WriteFloat(const QString &section, const QString &name, double value)
{
    WriteString(section, name, QLocale::c().toString(value, 'g', 15));
}

// Every integer but 0 is true. A word such as "true" is no integer and gives the default.
bool TQIniFile::ReadBool(const QString &section, const QString &name, bool def)
{
    return ReadInteger(section, name, def ? 1 : 0) != 0;
}

void TQIniFile::WriteBool(const QString &section, const QString &name, bool value)
{
    WriteString(section, name, value ? QStringLiteral("1") : QStringLiteral("0"));
}

// Lists each line, so a name that occurs twice appears twice, though ReadString sees only the last
// one.
QStringList TQIniFile::ReadSection(const QString &section) const
{
    QStringList names;
    if (const TQIniSection *found = FLines->Sections().FindSection(section))
        for (int i = 0; i < found->Values().Count(); ++i)
            names.append(found->Values().Value(i)->Name());
    return names;
}

QStringList TQIniFile::ReadSections() const
{
    QStringList names;
    const TQIniSectionList &sections = FLines->Sections();
    for (int i = 0; i < sections.Count(); ++i)
        names.append(sections.Section(i)->Name());
    return names;
}

QStringList TQIniFile::ReadSectionValues(const QString &section) const
{
    QStringList lines;
    if (const TQIniSection *found = FLines->Sections().FindSection(section))
        for (int i = 0; i < found->Values().Count(); ++i)
            lines.append(found->Values().Value(i)->GetText());
    return lines;
}

bool TQIniFile::SectionExists(const QString &section) const
{
    return FLines->Sections().IndexOf(section) >= 0;
}

bool TQIniFile::ValueExists(const QString &section, const QString &name) const
{
    const TQIniSection *found = FLines->Sections().FindSection(section);
    return found && found->Values().IndexOf(name) >= 0;
}

// Removes the header and everything down to the section's last value, comments and blank lines
// between them included; what follows the last value stays. Of several sections with one name only
// the last goes, and the one before it is found from then on.
void TQIniFile::EraseSection(const QString &section)
{
    TQIniSectionList &sections = FLines->Sections();
    const int listIndex = sections.IndexOf(section);
    if (listIndex < 0)
        return;
    TQIniSection *found = sections.Section(listIndex);
    const int first = found->MyIndex();
    const TQIniNamedLine *lastValue = found->Values().Last();
    const int last = lastValue ? lastValue->MyIndex() : first;
    // The name list lets go first because it reads the section's name, and the loop below destroys
    // the section. Going from last to first keeps the indexes of the remaining lines right.
    sections.Delete(listIndex);
    if (first >= 0)
        for (int i = last; i >= first; --i)
            FLines->Delete(i);
    FModified = true;
}

void TQIniFile::DeleteKey(const QString &section, const QString &name)
{
    TQIniSection *found = FLines->Sections().FindSection(section);
    if (!found)
        return;
    TQIniValueList &values = found->Values();
    const int index = values.IndexOf(name);
    if (index < 0)
        return;
    // The place is taken while the line is still listed. The line is destroyed last, since
    // values.Delete still reads its name.
    const int position = values.Items(index)->MyIndex();
    values.Delete(index);
    if (position >= 0)
        FLines->Delete(position);
    FModified = true;
}

void TQIniFile::Clear()
{
    FLines->Clear();
    FModified = true;
}

QStringList TQIniFile::GetStrings() const
{
    QStringList lines;
    const int count = KeptLineCount();
    for (int i = 0; i < count; ++i)
        lines.append(FLines->Items(i)->GetText());
    return lines;
}

void TQIniFile::SetStrings(const QStringList &lines)
{
    QList<TRawLine> raw;
    for (const QString &line : lines) {
        // Every line is checked before Clear, so a text that cannot be stored leaves the old
        // content as it was.
        QIniDetail::CheckEncodable(line);
        raw.append({line, FLines->FNewLineEnd});
    }
    Clear();
    Parse(raw);
    FModified = true;
}

TQIniSection *TQIniFile::AddSection(const QString &name)
{
    return static_cast<TQIniSection *>(FLines->Sections().AddNew(name));
}

// Leaves out the garbage at the end of the file, blank lines above all. With a header, a value and
// two blank lines the count is 2. Garbage ahead of a later section, value or comment is kept.
int TQIniFile::KeptLineCount() const
{
    int count = FLines->Count();
    while (count > 0 && dynamic_cast<const TQIniGarbageLine *>(FLines->Items(count - 1)))
        --count;
    return count;
}

QByteArray TQIniFile::FileBytes(int lineCount) const
{
    QByteArray bytes;
    for (int i = 0; i < lineCount; ++i) {
        const TQIniLine *line = FLines->Items(i);
        bool ok = false;
        bytes += QIniDetail::Encode(line->GetText(), &ok);
        if (!ok)
            throw EQIniException(CanNotText(QStringLiteral("save %1").arg(FFileName),
                                            QStringLiteral("line %1 can not be stored in Windows-1252").arg(i + 1)));
        const bool last = i == lineCount - 1;
        // Only the last line may go without a line end. When a value is added behind "x=1" that
        // ended the file without one, "x=1" now gets the file's usual line end, so the two do not
        // run together.
        bytes += line->FLineEnd.isEmpty() && !last ? FLines->FNewLineEnd : line->FLineEnd;
    }
    return bytes;
}

bool TQIniFile::TrySave(const QByteArray &bytes, QString *error) const
{
    // Links are followed: the file they lead to is the one replaced, with its copy beside it.
    QFileInfo info(FFileName);
    // The limit ends a circle of links. If the name is still a link after 40 steps, the given name
    // itself is used.
    for (int depth = 0; depth < 40 && info.isSymLink(); ++depth)
        info.setFile(info.symLinkTarget());
    const QString target = info.isSymLink() ? FFileName : info.filePath();
    const QByteArray path = QFile::encodeName(target);
    struct stat old {};
    const bool exists = ::stat(path.constData(), &old) == 0;
    QIniDetail::RemoveStaleSavingCopies(target);

    QByteArray copy;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        copy = QIniDetail::SavingName(path);
        // O_EXCL makes open fail when the name is taken, so a copy that another save is writing is
        // never opened. Only that failure is worth another name; after any other the loop ends
        // with errno still set for the message.
        fd = ::open(copy.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        const QByteArray folder = QFile::encodeName(QFileInfo(target).absolutePath());
        // In-place writing is the way out only for an existing file in a folder that does not
        // allow new files. Other failures, such as a full disk, return false with the old file
        // untouched, and SaveWithRetries tries again.
        if (!exists || ::access(folder.constData(), W_OK) == 0)
            return false;
        return SaveInPlace(bytes, QStringLiteral("its folder can not be written"), error);
    }
    bool ownerKept = true;
    if (exists) {
        // The new file would belong to whoever saves, so the old one's owner, group and mode are
        // copied to it. The mode comes after the owner, because changing the owner can clear the
        // set-user-ID and set-group-ID bits.
        struct stat created {};
        if (::fstat(fd, &created) != 0
            || ((created.st_uid != old.st_uid || created.st_gid != old.st_gid) && ::fchown(fd, old.st_uid, old.st_gid) != 0)
            || ::fchmod(fd, old.st_mode & 07777) != 0)
            ownerKept = false;
    }
    // The bytes must be on the disk before the rename; otherwise a power cut could leave the
    // file's name on an empty or partial text.
    bool written = ownerKept && QIniDetail::WriteAllAt(fd, bytes) && ::fsync(fd) == 0;
    // close stands first so that it runs even when the writing failed; its own failure counts as a
    // failed save.
    written = ::close(fd) == 0 && written;
    // rename swaps the file in one step, so a reader finds either the whole old text or the whole
    // new one.
    if (written && ::rename(copy.constData(), path.constData()) == 0) {
        if (!exists)
            QIniDetail::Saved(target);
        return true;
    }
    *error = QString::fromLocal8Bit(std::strerror(errno));
    ::unlink(copy.constData());
    // With the owner kept, the failure lay in writing or renaming, and the old file is still
    // whole. Otherwise the copy was given up before any byte was written, and the old file is
    // overwritten instead, which keeps its owner and mode.
    if (ownerKept)
        return false;
    return SaveInPlace(bytes, QStringLiteral("a new file can not keep its owner, group and mode"), error);
}

// Writes the file over its old content, under the in-place lock: the bytes first, then the length,
// so a reader between the two sees the whole new text followed by the old one's end at worst.
bool TQIniFile::SaveInPlace(const QByteArray &bytes, const QString &reason, QString *error) const
{
    // Opened without O_CREAT and O_TRUNC: the file must exist, and its old content stays until the
    // lock is held.
    const int fd = ::open(QFile::encodeName(FFileName).constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // Zeroed as a whole because a lock of this kind requires l_pid to be 0. It belongs to this
    // open file and ends with the close below.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = InPlaceLockOffset;
    lock.l_len = 1;
    bool written = false;
    // The call does not wait: when the lock is held elsewhere it fails at once, and the pause
    // between the tries in SaveWithRetries does the waiting.
    if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        *error = QStringLiteral("another copy of the program is writing it");
    } else {
        written = QIniDetail::WriteAllAt(fd, bytes) && ::ftruncate(fd, bytes.size()) == 0 && ::fsync(fd) == 0;
        if (!written)
            *error = QString::fromLocal8Bit(std::strerror(errno));
    }
    ::close(fd);
    if (written)
        Logger()->Log(QStringLiteral("%1 was written in place: %2.").arg(FFileName, reason), ltWarning);
    return written;
}

bool TQIniFile::SaveWithRetries(QString *error)
{
    // The trailing lines that are not written leave the model too, so it matches the file.
    const int count = KeptLineCount();
    const QByteArray bytes = FileBytes(count);
    // Done after FileBytes, which throws on a line it cannot encode, so a refused save leaves the
    // model alone. These lines are garbage and stand in no name list, so deleting them here is
    // enough.
    while (FLines->Count() > count)
        FLines->Delete(FLines->Count() - 1);

    constexpr int Tries = 5;
    for (int attempt = 1; attempt <= Tries; ++attempt) {
        if (TrySave(bytes, error))
            return true;
        if (attempt < Tries)
            QThread::msleep(50 + QRandomGenerator::global()->bounded(10));
    }
    return false;
}

// Writes even when nothing has changed, and does nothing without a file name. FModified is cleared
// only on success, so after a failure a later call or the destructor tries again.
void TQIniFile::UpdateFile()
{
    if (FFileName.isEmpty())
        return;
    QString error;
    try {
        if (SaveWithRetries(&error)) {
            FModified = false;
            return;
        }
    } catch (const EQIniException &failure) {
        // Reached when a line cannot be encoded. That would fail the same way each time, so it
        // skips the retries; it is logged here because the destructor drops the exception.
        Logger()->LogError(failure.Message());
        throw;
    }
    const QString message = CanNotText(QStringLiteral("save %1").arg(FFileName), error);
    Logger()->LogError(message);
    throw EQIniException(message);
}

TQIniSaveRun::TQIniSaveRun() : FOuter(QIniDetail::CurrentSaveRun)
{
    // Runs nest: the new one starts with no listings and hides the outer one until it ends. They
    // must therefore end on the same thread, in the reverse of the order they were made.
    QIniDetail::CurrentSaveRun = this;
}

TQIniSaveRun::~TQIniSaveRun()
{
    QIniDetail::CurrentSaveRun = FOuter;
}

void TQIniSaveRun::Removed(const QString &path)
{
    if (TQIniSaveRun *run = QIniDetail::CurrentSaveRun) {
        const QFileInfo info(path);
        // A folder whose names were not read yet needs no correction, since a later listing will
        // not find the removed file anyway.
        if (TFolder *listed = TQIniSaveRunAccess::Listed(*run, info.absolutePath()); listed && listed->Names)
            listed->Names->Removed(info.fileName());
    }
}

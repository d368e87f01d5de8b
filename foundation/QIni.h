#pragma once
#include "platform/os/Exception.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

// The ini file that keeps every line: Sales.ini is shared with the tills and edited by hand, so a
// rewrite must give back every comment, every line we do not understand, their order and their
// line ends; only the lines that were changed or added differ. The files are single-byte text in
// Windows-1252.

class TQIniFile;
class TQIniLineList;
class TQIniNamedLineList;
class TQIniValueList;

// A section header that is not a name in brackets, text that Windows-1252 cannot hold, or a file
// that exists but cannot be read or saved.
class EQIniException : public Exception {
public:
    using Exception::Exception;
};

// One line of the file, with its own line end ("\r\n", "\n", "\r", or none for a last line
// written without one).
class TQIniLine {
public:
    explicit TQIniLine(TQIniLineList *lines);
    virtual ~TQIniLine();
    TQIniLine(const TQIniLine &) = delete;
    TQIniLine &operator=(const TQIniLine &) = delete;

    // The line's position in the file's line list.
    int MyIndex() const;
    TQIniLineList *IniLines() const { return FIniLines; }
    TQIniFile *IniFile() const;
    QString Text() const { return GetText(); }

    virtual QString GetText() const;
    // Replaces the content with `line`, read as this kind of line.
    virtual void SetLine(const QString &line) = 0;

protected:
    void Changed() const;

private:
    friend class TQIniLineList;
    friend class TQIniFile;
    TQIniLineList *FIniLines;
    mutable int FIndex = -1;
    QByteArray FLineEnd;
};

class TQIniTextLine : public TQIniLine {
public:
    using TQIniLine::TQIniLine;
    QString GetText() const override { return FText; }
    void SetText(const QString &text);
    void SetLine(const QString &line) override { SetText(line); }

protected:
    friend class TQIniFile;
    QString FText;
};

// A line that begins with ';' or '/' after its leading blanks; kept as written.
class TQIniCommentLine : public TQIniTextLine {
public:
    using TQIniTextLine::TQIniTextLine;
};

// Blank lines, lines before the first section, malformed lines; kept as written.
class TQIniGarbageLine : public TQIniTextLine {
public:
    using TQIniTextLine::TQIniTextLine;
};

class TQIniNamedLine : public TQIniTextLine {
public:
    using TQIniTextLine::TQIniTextLine;
    const QString &Name() const { return FText; }
    void SetName(const QString &name);

private:
    friend class TQIniNamedLineList;
    TQIniNamedLineList *FNamedList = nullptr;   // the list whose name index this line is in
};

// name=value; written back as the name, "=" and the value with nothing between them.
class TQIniValue : public TQIniNamedLine {
public:
    using TQIniNamedLine::TQIniNamedLine;
    const QString &Value() const { return FValue; }
    void SetValue(const QString &value);
    QString GetText() const override;
    void SetLine(const QString &line) override;

private:
    friend class TQIniFile;
    QString FValue;
};

// Name lists of the file (sections, the values of one section): in file order, duplicates
// allowed, found without regard to case; with duplicate names the last one is found.
class TQIniNamedLineList {
public:
    explicit TQIniNamedLineList(TQIniLineList *lines);
    virtual ~TQIniNamedLineList();
    TQIniNamedLineList(const TQIniNamedLineList &) = delete;
    TQIniNamedLineList &operator=(const TQIniNamedLineList &) = delete;

    int Count() const { return int(FItems.size()); }
    TQIniNamedLine *Items(int index) const { return FItems.at(index); }
    int IndexOf(const QString &name) const;
    TQIniNamedLine *FindItem(const QString &name) const;
    TQIniNamedLine *Last() const { return FItems.isEmpty() ? nullptr : FItems.last(); }

    // A new line of this list's kind with `name`, placed in the file (see AddNamedLine).
    TQIniNamedLine *AddNew(const QString &name);
    // Removes the entry (the line itself stays in the file's line list).
    void Delete(int index);

protected:
    virtual std::unique_ptr<TQIniNamedLine> CreateLine() = 0;
    // Puts a new line into the file where it belongs and lists it; the file is then modified.
    virtual TQIniNamedLine *AddNamedLine(std::unique_ptr<TQIniNamedLine> line) = 0;
    // Lists a line that is already in the file's line list.
    void Append(TQIniNamedLine *line);
    void Changed();       // the name index must be rebuilt
    void FileChanged();   // the file's content changed

    TQIniLineList *FIniLines;

private:
    friend class TQIniNamedLine;
    friend class TQIniLineList;
    friend class TQIniFile;
    QList<TQIniNamedLine *> FItems;
    mutable QHash<QString, int> FLineHash;   // upper-case name -> index of its last entry
    mutable bool FLineHashValid = false;
};

class TQIniSection;

class TQIniValueList : public TQIniNamedLineList {
public:
    TQIniValueList(TQIniLineList *lines, TQIniSection *section)
        : TQIniNamedLineList(lines), FSection(section) {}
    TQIniValue *Value(int index) const { return static_cast<TQIniValue *>(Items(index)); }
    TQIniValue *FindValue(const QString &name) const { return static_cast<TQIniValue *>(FindItem(name)); }
    TQIniSection *Section() const { return FSection; }

protected:
    std::unique_ptr<TQIniNamedLine> CreateLine() override;
    // After the section's last value, or after its header when it has none.
    TQIniNamedLine *AddNamedLine(std::unique_ptr<TQIniNamedLine> line) override;

private:
    friend class TQIniFile;
    TQIniSection *FSection;
};

// [name]; written back without blanks inside the brackets.
class TQIniSection : public TQIniNamedLine {
public:
    explicit TQIniSection(TQIniLineList *lines);
    ~TQIniSection() override;
    TQIniValueList &Values() { return *FValues; }
    const TQIniValueList &Values() const { return *FValues; }
    QString GetText() const override;
    // Raises EQIniException "Invalid section name <line>." unless `line` is a name in brackets.
    void SetLine(const QString &line) override;

private:
    std::unique_ptr<TQIniValueList> FValues;
};

class TQIniSectionList : public TQIniNamedLineList {
public:
    using TQIniNamedLineList::TQIniNamedLineList;
    TQIniSection *Section(int index) const { return static_cast<TQIniSection *>(Items(index)); }
    TQIniSection *FindSection(const QString &name) const { return static_cast<TQIniSection *>(FindItem(name)); }

protected:
    std::unique_ptr<TQIniNamedLine> CreateLine() override;
    // At the end of the file.
    TQIniNamedLine *AddNamedLine(std::unique_ptr<TQIniNamedLine> line) override;

private:
    friend class TQIniFile;
};

// Every line of the file in file order; owns the line objects.
class TQIniLineList {
public:
    explicit TQIniLineList(TQIniFile *file);
    ~TQIniLineList();
    TQIniLineList(const TQIniLineList &) = delete;
    TQIniLineList &operator=(const TQIniLineList &) = delete;

    TQIniFile *IniFile() const { return FIniFile; }
    int Count() const { return int(FItems.size()); }
    TQIniLine *Items(int index) const { return FItems.at(std::size_t(index)).get(); }
    TQIniSectionList &Sections() { return *FSections; }
    const TQIniSectionList &Sections() const { return *FSections; }
    int IndexOf(const TQIniLine *line) const;

    TQIniLine *Insert(int index, std::unique_ptr<TQIniLine> line);
    TQIniLine *Add(std::unique_ptr<TQIniLine> line) { return Insert(Count(), std::move(line)); }
    // Removes and frees the line; the caller has taken it out of the name lists.
    void Delete(int index);
    void Clear();

private:
    friend class TQIniLine;
    friend class TQIniFile;
    TQIniFile *FIniFile;
    std::vector<std::unique_ptr<TQIniLine>> FItems;
    std::unique_ptr<TQIniSectionList> FSections;
    QByteArray FNewLineEnd = "\r\n";   // line end of added lines: the file's own
};

class TQIniFile {
public:
    // Loads the file (found without regard to letter case in its folder). A missing file gives
    // an empty content that is written when the object is destroyed; a file that exists but
    // cannot be read raises EQIniException, so it is never overwritten by defaults. With
    // doNotWriteDefaults, reading a missing value never adds it.
    explicit TQIniFile(const QString &fileName, bool doNotWriteDefaults = false);
    // Saves when modified; a failed save is logged.
    ~TQIniFile();
    TQIniFile(const TQIniFile &) = delete;
    TQIniFile &operator=(const TQIniFile &) = delete;

    const QString &FileName() const { return FFileName; }
    bool DoNotWriteDefaults() const { return FDoNotWriteDefaults; }
    void SetDoNotWriteDefaults(bool value) { FDoNotWriteDefaults = value; }
    bool Modified() const { return FModified; }

    // The value, or `def`; a missing value is added with `def` unless DoNotWriteDefaults.
    QString ReadString(const QString &section, const QString &name, const QString &def);
    void WriteString(const QString &section, const QString &name, const QString &value);
    // Decimal, or hexadecimal after "0x" or "$"; a text that is no number gives `def`.
    int ReadInteger(const QString &section, const QString &name, int def);
    void WriteInteger(const QString &section, const QString &name, int value);
    double ReadFloat(const QString &section, const QString &name, double def);
    void WriteFloat(const QString &section, const QString &name, double value);
    // An integer, non-zero being true; written as "1" or "0".
    bool ReadBool(const QString &section, const QString &name, bool def);
    void WriteBool(const QString &section, const QString &name, bool value);

    QStringList ReadSection(const QString &section) const;        // value names in file order
    QStringList ReadSections() const;                            // duplicates included
    QStringList ReadSectionValues(const QString &section) const; // "name=value" lines
    bool SectionExists(const QString &section) const;
    bool ValueExists(const QString &section, const QString &name) const;

    // Removes the header, its values and the lines between them; lines after its last value stay.
    void EraseSection(const QString &section);
    void DeleteKey(const QString &section, const QString &name);
    void Clear();

    // The text as it would be written: trailing blank and other unreadable lines are left off.
    QStringList GetStrings() const;
    void SetStrings(const QStringList &lines);
    TQIniSection *AddSection(const QString &name);

    // Writes the file through a temporary file in its folder that replaces it, so a reader never
    // sees half a file; the new file gets the old one's owner, group and mode. Where that cannot
    // be (the folder cannot be written, or the owner cannot be given) but the file itself can, the
    // file is written in place under InPlaceLockOffset's lock, and that is logged. Tried 5 times a
    // little over 50 ms apart. After the last failure the failure is logged, the content stays
    // modified and EQIniException is raised.
    void UpdateFile();
    // The byte of the file that a copy of this program locks (exclusively, as a byte-range lock)
    // while it writes the file in place, so that two copies never mix their writes. It lies far
    // beyond any ini file's content: readers are never blocked.
    static constexpr qint64 InPlaceLockOffset = 0x100000000LL;
    // Forgets the changes made since the load or the last save: destruction will not write them.
    void DiscardChanges() { FModified = false; }

    // How the file reads an integer text: leading blanks, a sign, decimal digits, or
    // hexadecimal after "0x" or "$". False for anything else.
    static bool TryToInt(const QString &text, int *value);

    TQIniLineList &Lines() { return *FLines; }
    const TQIniLineList &Lines() const { return *FLines; }

private:
    friend class TQIniLine;
    friend class TQIniNamedLineList;
    struct TRawLine {
        QString Text;
        QByteArray LineEnd;
    };
    void Parse(const QList<TRawLine> &lines);
    int KeptLineCount() const;
    QByteArray FileBytes(int lineCount) const;
    bool TrySave(const QByteArray &bytes, QString *error) const;
    bool SaveInPlace(const QByteArray &bytes, const QString &reason, QString *error) const;
    bool SaveWithRetries(QString *error);

    QString FFileName;
    std::unique_ptr<TQIniLineList> FLines;
    bool FModified = false;
    bool FDoNotWriteDefaults = false;
};

namespace WinPath {
class TNoCaseFolder;
}

// For a pass that opens and saves many files in one folder. While one lives, the ini files its
// thread opens and saves list each folder once, the first time they need it, instead of at every
// file: for the file's name in another letter case, and for the copies that unfinished saves
// left. The saves keep the listing true; a pass that removes a file in such a folder by other
// means says so (Removed). A copy goes only when five minutes old, so the pass's own are never
// among them.
class TQIniSaveRun {
public:
    TQIniSaveRun();
    ~TQIniSaveRun();
    TQIniSaveRun(const TQIniSaveRun &) = delete;
    TQIniSaveRun &operator=(const TQIniSaveRun &) = delete;

    // Tells this thread's run, if any, that the file at `path` is gone.
    static void Removed(const QString &path);

private:
    friend struct TQIniSaveRunAccess;
    struct TFolder {
        std::unique_ptr<WinPath::TNoCaseFolder> Names;
        bool StaleListed = false;
        QHash<QString, QStringList> Stale;   // stale copies by the name of the file saved
    };
    TQIniSaveRun *FOuter;
    QHash<QString, std::shared_ptr<TFolder>> FFolders;
};

#pragma once
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

// A string list with one number beside it: the grouped-section lookup keeps the length of the
// variant prefix there.
class TTagStringList : public QStringList {
public:
    int Tag = 0;
};

// One line of a section in memory: a key (name, "=", value) or a bare name.
struct TzrIniLine {
    QString Name;
    QString Value;
    bool Bare = false;
    bool Changed = false;   // written here since the load or the last write-back
    QString Text() const { return Bare ? Name : Name + u'=' + Value; }
};

struct TzrIniSection {
    QString Name;
    std::vector<TzrIniLine> Lines;
    // Upper-case name -> index of the first line of that name.
    QHash<QString, int> Index;
    int IndexOf(const QString &name) const;
};

// A whole ini file in memory, as sections of lines in file order, so that an editor can show every
// section and key, keep out what it must not load, find the numbered variants of a section and
// write back only what it changed. The write-back goes through TQIniFile, so comments, blank
// lines, bare lines, the order of lines and everything not loaded stay as they are in the file.
class TzrMemIniFile {
public:
    // Asked for every section header (isSection) and every line while loading; canAdd starts true.
    using TCanAddName = std::function<void(const QString &name, bool isSection, bool &canAdd)>;

    // Loads the file (a missing one loads empty). A file that cannot be read, or holds bytes that
    // are no Windows-1252 text, raises EQIniException.
    explicit TzrMemIniFile(const QString &fileName, TCanAddName onCanAddName = {});
    virtual ~TzrMemIniFile();
    TzrMemIniFile(const TzrMemIniFile &) = delete;
    TzrMemIniFile &operator=(const TzrMemIniFile &) = delete;

    const QString &FileName() const { return FFileName; }
    void LoadValues();

    // The text after the first "=" of the line named `ident`, or `def`.
    virtual QString ReadString(const QString &section, const QString &ident, const QString &def) const;
    // Replaces or appends the line in memory (the section is appended when missing). Text that
    // Windows-1252 cannot hold raises EQIniException, so it never reaches the write-back.
    virtual void WriteString(const QString &section, const QString &ident, const QString &value);
    QStringList ReadSection(const QString &section) const;
    QStringList ReadSections() const;
    QStringList ReadSectionValues(const QString &section) const;
    // In memory only: the file keeps what was erased.
    void EraseSection(const QString &section);
    void DeleteKey(const QString &section, const QString &ident);
    // A section that holds at least one line.
    bool SectionExists(const QString &section) const;
    // Appends a new empty section, also when one of that name exists.
    TzrIniSection &AddSection(const QString &section);
    void Clear();

    int SectionCount() const { return int(FSections.size()); }
    const TzrIniSection &Section(int index) const { return *FSections[std::size_t(index)]; }
    // The first section of that name, or null.
    const TzrIniSection *GetSectionKeyStrings(const QString &section) const;
    int GetSectionKeyCount(const QString &section) const;
    int IndexOfSection(const QString &section) const;

    // The base section followed by every section named prefix + digits, in numeric order.
    TTagStringList GetGroupedSectionList(const QString &baseSection, const QString &prefix) const;
    // The number a section name spells after `prefix` (digits only, at least one), as its digit
    // text without leading zeros; empty when it is no variant.
    static QString VariantNumber(const QString &section, const QString &prefix);

    // Writes the key lines changed here whose value differs from the file's. Bare lines are never
    // written; a file without such changes is not rewritten. A failed save raises EQIniException
    // and the changes stay to be written again.
    virtual void UpdateFile();
    // The text without the blanks (characters up to the space) at its right end, and at its left
    // end too with `left`.
    static QString TrimBlanks(const QString &text, bool left);
    // Whether Windows-1252 can hold the text.
    static bool IsStorableText(const QString &text);
    // Whether UpdateFile has anything to look at.
    bool HasChanges() const;

protected:
    // The constructor of a descendant that loads itself once its own trimming is in place.
    TzrMemIniFile(const QString &fileName, TCanAddName onCanAddName, bool load);
    // How a loaded value is trimmed: both ends here.
    virtual QString MyTrim(const QString &value) const;
    TzrIniSection *FindSection(const QString &section) const;

private:
    void RebuildSectionIndex();
    QString FFileName;
    TCanAddName FOnCanAddName;
    std::vector<std::unique_ptr<TzrIniSection>> FSections;
    QHash<QString, int> FSectionIndex;   // upper-case name -> first section of that name
};

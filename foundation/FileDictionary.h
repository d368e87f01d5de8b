#pragma once
#include "platform/os/Exception.h"

#include <QList>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

// One language of a dictionary.
struct TDictionaryLanguage {
    int Index = 0;            // the number a chosen language is stored as
    QString Name;             // English name: "Dutch"
    QString IsoCode;          // "nl"
    bool Primary = false;     // the language the program's texts are written in
    int CodePage = 0;         // the Windows code page of the language's texts
};

// A dictionary file that cannot be read.
class EDictionaryError : public Exception {
public:
    using Exception::Exception;
};

struct TDictionaryState;

// The translation dictionary: for each English text of the program its translations, one per
// language of the file (layout in docs/translation.md). Translate may be called from any thread
// while the main thread opens the file or changes the language.
class TFileDictionary {
public:
    TFileDictionary();
    ~TFileDictionary();
    TFileDictionary(const TFileDictionary &) = delete;
    TFileDictionary &operator=(const TFileDictionary &) = delete;

    QString FileName() const { return FFileName; }
    void SetFileName(const QString &fileName) { FFileName = fileName; }

    // Reads the file. A missing file leaves the dictionary closed (false); a file that exists but
    // cannot be read raises EDictionaryError. Lines that do not fit the layout are left out and logged.
    bool Open();
    void Close();
    bool IsOpen() const;

    // The current language, an Index of Languages(); -1 for none (texts stay as written). A
    // change calls OnLanguageChange.
    int Language() const { return FLanguage; }
    void SetLanguage(int index);
    QList<TDictionaryLanguage> Languages() const;

    // The translation of `text` into the current language; when the dictionary is closed or holds
    // no translation for it, `text` itself, or its English text when it is a text key (ProgramTexts.h).
    QString Translate(const QString &text) const;
    // The English text whose translation into the current language is `shown`; `shown` itself when
    // there is none. A text made in one language finds its way to another through it.
    QString English(const QString &shown) const;

    std::function<void()> OnLanguageChange;

private:
    void Publish(std::unique_ptr<TDictionaryState> state);
    QString FFileName;
    int FLanguage = -1;
    // The state readers use. Every state ever published stays alive until the dictionary is
    // destroyed, so a reader needs no reference count (they are few: one per file read or
    // language change, and copies share their tables).
    std::atomic<const TDictionaryState *> FState{nullptr};
    std::vector<std::unique_ptr<const TDictionaryState>> FStates;
};

#pragma once
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>

class QWidget;
class TFileDictionary;

// Opens the translation dictionary of the installation in the language the user chose and
// translates the program's texts through it.
class TLanguageManager {
public:
    TLanguageManager();
    virtual ~TLanguageManager();
    TLanguageManager(const TLanguageManager &) = delete;
    TLanguageManager &operator=(const TLanguageManager &) = delete;

    // Opens DataPath/<DictionaryName> in the stored language. Without DataPath the folders come
    // from the Sales.ini in `iniFolder`, the folder the switch "PATH" names (keys SalesDir and
    // FormsDir of section PATH). Does nothing once the dictionary is open; a missing file leaves
    // it closed. EDictionaryError when the file exists but cannot be read.
    void OpenDictionary(const QString &DataPath, const QString &iniFolder = QString());
    // The stored language, or -1 when none can be read.
    int GetStartupLanguage() const;
    void SaveLanguageSelect(int ID);

    // `aString` in the current language; while no dictionary is open, as written (a text key: its
    // English text).
    QString Translate(const QString &aString) const;

    TFileDictionary &Dictionary() const { return *FDravikDictionary; }
    const QString &DataPath() const { return FDataPath; }
    const QString &FormsPath() const { return FFormsPath; }
    // The report texts' language file of the current language, in the forms folder.
    const QString &ReportLanguageFile() const { return FReportLanguageFile; }
    // "english.frc", "dutch.frc", "french.frc", "german.frc", "spanish.frc" for the languages
    // 1, 2, 3, 4 and 6; "english.frc" for any other.
    static QString ReportLanguageFileName(int language);

    // `listener` runs after each change of the dictionary's language (the report language file
    // already follows it); the number to unsubscribe it with.
    int SubscribeLanguageChange(std::function<void()> listener);
    void UnsubscribeLanguageChange(int subscription);

protected:
    void LanguageHasChanged();

    QString FRegKey;          // registry key of the stored language, under the current user
    QString DictionaryName;

private:
    std::unique_ptr<TFileDictionary> FDravikDictionary;
    QString FFormsPath;
    QString FDataPath;
    QString FReportLanguageFile;
    std::map<int, std::function<void()>> FLanguageListeners;
    int FLastSubscription = 0;
};

// The program's manager: "Tallric.mld", the language under "\Software\QUARRO\Tallric\".
class TTallricLanguageManager : public TLanguageManager {
public:
    TTallricLanguageManager();
};

// The program's one language manager, made on first use.
TTallricLanguageManager *TallricLanguageManager();

// `text` in the user's language through the program's dictionary; cheap, and safe from any thread.
QString Translate(const QString &text);

// The program-wide dictionary through which libraries of the process translate: the data module
// sets the language manager's dictionary here at start. None before.
void SetAppDictionary(const TFileDictionary *dictionary);
const TFileDictionary *AppDictionary();
// `AText` through the program-wide dictionary; as written (a text key: its English text) while
// there is none.
QString zrTranslate(const QString &AText);
// Translates the captions, hints and list items of a form and every control on it through
// `ATranslator`, or the program-wide dictionary when none is given. A form can be translated
// again after a language change: each text remembers its English source.
void zrTranslateForm(QWidget *AForm, const TFileDictionary *ATranslator = nullptr);

// Fixed texts of the bound editors.
struct TqroTranslatableConstants {
    QString FDifferentValues = QStringLiteral("<Different values>");   // objects of a selection differ
};
const TqroTranslatableConstants &TranslatableConstants();

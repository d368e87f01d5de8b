/*
 * Loads one dictionary per manager and puts texts into the chosen language, either string by
 * string or over a whole tree of Qt objects. OpenDictionary settles the folders, takes the
 * language from the registry and opens the dictionary; a language change comes back through a
 * callback that renames the report file and then runs the listeners. Form translation goes its own
 * way: it uses the dictionary passed in or the process-wide pointer, and keeps each text's source
 * and last result as dynamic properties on the object itself. That memory is what lets the same
 * form be translated again and again.
 */
#include "foundation/LanguageManager.h"

#include "foundation/FileDictionary.h"
#include "foundation/ProgramTexts.h"
#include "foundation/QIni.h"
#include "foundation/SalesIniData.h"
#include "platform/os/Registry.h"
#include "platform/os/WinPath.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QAbstractItemModel>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QStyle>
#include <QTabWidget>
#include <QWidget>
#include <atomic>

namespace LanguageManagerDetail {

// An empty folder stays empty, so a file name appended to it remains relative instead of pointing
// at the root.
QString WithSeparator(const QString &folder)
{
    return folder.isEmpty() || folder.endsWith(u'/') ? folder : folder + u'/';
}

// Not owned: whoever stores a dictionary here must keep it alive while it is set. Being atomic,
// the pointer itself can be read and replaced from different threads without a lock.
std::atomic<const TFileDictionary *> ProgramDictionary{nullptr};

// A translated text remembers its source and what it was translated to, so a second pass (after
// a language change) starts from the source, and a text the program set since counts as new source.
// A text met for the first time (or set since) may have been made in the language of the moment:
// its source is the English it translates. Gives the source and the translation.
template <typename Value>
struct TTranslated {
    Value Source, Result;
};

// Example: a label reads "Order" and Dutch gives "Bestelling"; both are remembered. On a later
// pass in French the label still reads "Bestelling", equal to the remembered result, so "Order" is
// translated and not the Dutch word. Had the program set "Invoice" in between, the comparison
// fails and "Invoice" goes through `english` to become the new source.
template <typename Value, typename Get, typename Set, typename Translate, typename Source>
TTranslated<Value> TranslateRemembered(QObject *object, const QByteArray &name, Get get, Set set, Translate translate, Source english)
{
    // The name is part of both keys, so one object can remember several texts, such as its toolTip
    // and its windowTitle, side by side.
    const QByteArray sourceKey = "_tallricSource_" + name;
    const QByteArray resultKey = "_tallricResult_" + name;
    const Value current = get();
    const QVariant lastResult = object->property(resultKey.constData());
    const Value source = lastResult.isValid() && lastResult.value<Value>() == current
                             ? object->property(sourceKey.constData()).value<Value>()
                             : english(current);
    const Value result = translate(source);
    // Both values are stored before `set` runs, so code that reacts to the changed text and leads
    // back here already finds the matching pair.
    object->setProperty(sourceKey.constData(), QVariant::fromValue(source));
    object->setProperty(resultKey.constData(), QVariant::fromValue(result));
    // An unchanged text is not set again, which spares the object needless change signals and
    // repaints.
    if (result != current)
        set(result);
    return {source, result};
}

void TranslateText(QObject *object, const char *property, const TFileDictionary &dictionary)
{
    // An object without this property also yields an empty string and is left alone, with nothing
    // remembered.
    if (object->property(property).toString().isEmpty())
        return;
    TranslateRemembered<QString>(
        object, property, [&] { return object->property(property).toString(); },
        [&](const QString &value) { object->setProperty(property, value); },
        [&](const QString &value) { return dictionary.Translate(value); },
        [&](const QString &value) { return dictionary.English(value); });
}

// Keeps number and order, so entry i of the result belongs to item i of the widget or column i of
// the grid.
QStringList TranslateAll(const QStringList &texts, const TFileDictionary &dictionary)
{
    QStringList out;
    out.reserve(texts.size());
    for (const QString &text : texts)
        out << dictionary.Translate(text);
    return out;
}

QStringList EnglishOfAll(const QStringList &texts, const TFileDictionary &dictionary)
{
    QStringList out;
    out.reserve(texts.size());
    for (const QString &text : texts)
        out << dictionary.English(text);
    return out;
}

// The texts of a widget's numbered items (combo-box items, tabs).
template <typename Widget, typename Get, typename Set>
void TranslateItems(Widget *widget, const QByteArray &name, Get text, Set setText, const TFileDictionary &dictionary)
{
    // The list is remembered as a whole. If the program adds a fourth item to three translated
    // ones, the lists differ and all four go through EnglishOfAll again, the three translated ones
    // included.
    TranslateRemembered<QStringList>(
        widget, name,
        [&] {
            QStringList texts;
            for (int i = 0; i < widget->count(); ++i)
                texts << (widget->*text)(i);
            return texts;
        },
        [&](const QStringList &texts) {
            for (int i = 0; i < widget->count() && i < texts.size(); ++i)
                (widget->*setText)(i, texts[i]);
        },
        [&](const QStringList &texts) { return TranslateAll(texts, dictionary); },
        [&](const QStringList &texts) { return EnglishOfAll(texts, dictionary); });
}

// A grid's column heads live in its model: a model that takes no new caption keeps its heads.
// A column sized by hand for its English head (a narrow tick column) would cut a longer word of
// another language: a translated head's column grows to show it whole. Columns the header sizes
// itself are left.
void WidenToHead(QHeaderView *header, int column, const QString &head)
{
    // Only Interactive sections have a width that is set from outside and can be dragged; the
    // other modes are skipped.
    if (header->isSectionHidden(column) || header->sectionResizeMode(column) != QHeaderView::Interactive)
        return;
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    // With a head 60 pixels wide and a margin of 4, needed is 60 + 8 + 4 = 72: a column of 50
    // grows to 72, one of 80 keeps its width. Columns never shrink here, so a width gained for one
    // language stays after a change to another.
    const int needed = header->fontMetrics().horizontalAdvance(head) + 2 * margin + 4;
    if (header->sectionSize(column) < needed)
        header->resizeSection(column, needed);
}

void TranslateColumnHeads(QHeaderView *header, const TFileDictionary &dictionary)
{
    QAbstractItemModel *model = header->model();
    if (!model || model->columnCount() == 0)
        return;
    const TTranslated<QStringList> heads = TranslateRemembered<QStringList>(
        header, "columns",
        [&] {
            QStringList texts;
            for (int c = 0; c < model->columnCount(); ++c)
                texts << model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
            return texts;
        },
        [&](const QStringList &texts) {
            // Compared column by column, so a model is asked to change only the heads that differ.
            // When it refuses, its head no longer equals the remembered result, and the next pass
            // starts from the model's own text again.
            for (int c = 0; c < model->columnCount() && c < texts.size(); ++c)
                if (texts[c] != model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString())
                    model->setHeaderData(c, Qt::Horizontal, texts[c], Qt::DisplayRole);
        },
        [&](const QStringList &texts) { return TranslateAll(texts, dictionary); },
        [&](const QStringList &texts) { return EnglishOfAll(texts, dictionary); });
    // Source and Result are equal where the dictionary changed nothing, so those columns keep the
    // width they were given.
    for (int c = 0; c < heads.Result.size() && c < heads.Source.size(); ++c)
        if (heads.Result[c] != heads.Source[c])
            WidenToHead(header, c, heads.Result[c]);
}

// The checks are independent, not alternatives: a button gets both its toolTip and its text
// translated, a menu its toolTip and its title. A new kind of control needs its own check here.
void TranslateObject(QObject *object, const TFileDictionary &dictionary)
{
    if (auto *widget = qobject_cast<QWidget *>(object)) {
        TranslateText(widget, "toolTip", dictionary);
        if (widget->isWindow() || widget->inherits("QDockWidget"))
            TranslateText(widget, "windowTitle", dictionary);
    }
    if (qobject_cast<QLabel *>(object) || qobject_cast<QAbstractButton *>(object) || qobject_cast<QAction *>(object))
        TranslateText(object, "text", dictionary);
    if (qobject_cast<QGroupBox *>(object) || qobject_cast<QMenu *>(object))
        TranslateText(object, "title", dictionary);
    if (auto *combo = qobject_cast<QComboBox *>(object))
        TranslateItems(combo, "items", &QComboBox::itemText, &QComboBox::setItemText, dictionary);
    if (auto *tabs = qobject_cast<QTabWidget *>(object))
        TranslateItems(tabs, "tabs", &QTabWidget::tabText, &QTabWidget::setTabText, dictionary);
    // Vertical headers are left out, so row heads keep their text.
    if (auto *header = qobject_cast<QHeaderView *>(object); header && header->orientation() == Qt::Horizontal)
        TranslateColumnHeads(header, dictionary);
}

} // namespace LanguageManagerDetail

TLanguageManager::TLanguageManager() : FDravikDictionary(std::make_unique<TFileDictionary>())
{
    // The callback holds a bare `this`. That works because the manager owns the dictionary and
    // cannot be copied or moved.
    FDravikDictionary->OnLanguageChange = [this] { LanguageHasChanged(); };
}

// Defined here because the header only forward-declares TFileDictionary, and destroying the
// unique_ptr needs the complete type.
TLanguageManager::~TLanguageManager() = default;

void TLanguageManager::OpenDictionary(const QString &DataPath, const QString &iniFolder)
{
    // The base class leaves FRegKey empty, so a manager opens nothing until a derived class has
    // named its key.
    if (FRegKey.isEmpty() || FDravikDictionary->IsOpen())
        return;
    FDataPath = DataPath;
    if (FDataPath.isEmpty() && !iniFolder.isEmpty()) {
        try {
            FDataPath = ReadSalesIniPathKey(iniFolder, QStringLiteral("SalesDir"));
            FFormsPath = ReadSalesIniPathKey(iniFolder, QStringLiteral("FormsDir"));
        } catch (const EQIniException &) {
            // An unreadable Sales.ini leaves the folders unknown; the data module reports it.
        }
    }
    // Without a data folder there is nowhere to look; the data module's call opens it later.
    FDravikDictionary->SetFileName(FDataPath.isEmpty()
                                       ? QString()
                                       : WinPath::FindNoCase(LanguageManagerDetail::WithSeparator(FDataPath), DictionaryName));
    // The folders must be known by now: a language change runs LanguageHasChanged, which builds
    // the report file name from FFormsPath.
    FDravikDictionary->SetLanguage(GetStartupLanguage());
    FDravikDictionary->Open();
}

int TLanguageManager::GetStartupLanguage() const
{
    TRegistry registry(TRegistry::CurrentUser);
    if (!registry.OpenKey(FRegKey, true))
        return -1;
    // A missing value gives -1, the same answer as a key that does not open.
    return registry.ReadInteger(QStringLiteral("Language")).value_or(-1);
}

// Writes the registry only. The dictionary in use keeps its language until SetLanguage is called
// on it; the stored number is read back by GetStartupLanguage.
void TLanguageManager::SaveLanguageSelect(int ID)
{
    TRegistry registry(TRegistry::CurrentUser);
    if (registry.OpenKey(FRegKey, true))
        registry.WriteInteger(QStringLiteral("Language"), ID);
}

QString TLanguageManager::Translate(const QString &aString) const
{
    return FDravikDictionary->Translate(aString);
}

QString TLanguageManager::ReportLanguageFileName(int language)
{
    // 1, 5 and the -1 of an unset language all end in the default branch.
    switch (language) {
    case 2: return QStringLiteral("dutch.frc");
    case 3: return QStringLiteral("french.frc");
    case 4: return QStringLiteral("german.frc");
    case 6: return QStringLiteral("spanish.frc");
    default: return QStringLiteral("english.frc");
    }
}

void TLanguageManager::LanguageHasChanged()
{
    // Set before the listeners run, so they can already read the new name. With forms folder
    // "C:/Forms" and language 3 it becomes "C:/Forms/french.frc".
    FReportLanguageFile = LanguageManagerDetail::WithSeparator(FFormsPath)
                          + ReportLanguageFileName(FDravikDictionary->Language());
    // A copy: a listener may subscribe or unsubscribe while it runs.
    const auto listeners = FLanguageListeners;
    // Runs in order of subscription number. Because of the copy, a listener unsubscribed during
    // the round is still called in it, and one added during the round waits for the next change.
    for (const auto &[subscription, listener] : listeners)
        listener();
}

int TLanguageManager::SubscribeLanguageChange(std::function<void()> listener)
{
    // Counts up before use, so the first number is 1, and a number is not given out again after
    // its listener has gone.
    FLanguageListeners.emplace(++FLastSubscription, std::move(listener));
    return FLastSubscription;
}

void TLanguageManager::UnsubscribeLanguageChange(int subscription)
{
    // An unknown or already removed number is ignored.
    FLanguageListeners.erase(subscription);
}

TTallricLanguageManager::TTallricLanguageManager()
{
    DictionaryName = QStringLiteral("Tallric.mld");
    FRegKey = QStringLiteral("\\Software\\QUARRO\\Tallric\\");
}

TTallricLanguageManager *TallricLanguageManager()
{
    // Built on the first call, which C++ guarantees happens once even when several threads arrive
    // together.
    static TTallricLanguageManager manager;
    return &manager;
}

QString Translate(const QString &text)
{
    return TallricLanguageManager()->Translate(text);
}

void SetAppDictionary(const TFileDictionary *dictionary)
{
    LanguageManagerDetail::ProgramDictionary.store(dictionary);
}

const TFileDictionary *AppDictionary()
{
    return LanguageManagerDetail::ProgramDictionary.load();
}

QString zrTranslate(const QString &AText)
{
    // Loaded once into a local, so the null test and the call use the same pointer even if
    // SetAppDictionary runs in between.
    const TFileDictionary *dictionary = AppDictionary();
    return dictionary ? dictionary->Translate(AText) : ProgramText(AText);
}

void zrTranslateForm(QWidget *AForm, const TFileDictionary *ATranslator)
{
    const TFileDictionary *dictionary = ATranslator ? ATranslator : AppDictionary();
    if (!AForm || !dictionary)
        return;
    LanguageManagerDetail::TranslateObject(AForm, *dictionary);
    // findChildren searches all levels, so nested controls, actions and grid headers are reached
    // by this one loop. The form itself is not in the list and is translated before it.
    const QList<QObject *> children = AForm->findChildren<QObject *>();
    for (QObject *child : children)
        LanguageManagerDetail::TranslateObject(child, *dictionary);
}

const TqroTranslatableConstants &TranslatableConstants()
{
    static const TqroTranslatableConstants constants;
    return constants;
}

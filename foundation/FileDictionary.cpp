/*
 * Looks up program texts in a tab-separated UTF-8 file and gives back their translation, or the
 * English text behind a translation. Open parses the whole file into one state, SetColumn picks
 * the current language and builds the reverse table, and Publish makes the finished state visible
 * through one atomic pointer. SetLanguage publishes a changed copy instead of touching the state
 * in use, so a lookup loads the pointer once and works on that state to its end. A language may be
 * set before Open, which then applies it.
 */
#include "foundation/FileDictionary.h"

#include "foundation/ProgramTexts.h"
#include "foundation/logging.h"

#include <QFile>
#include <QHash>
#include <QStringList>

// What the file holds, never changed once read; a language change or a new file publishes a new state.
struct TDictionaryState {
    QList<TDictionaryLanguage> Languages;
    QHash<QString, QStringList> Texts;   // English text -> translations in the order of Languages
    int Column = -1;                     // the current language's place in Languages
    QHash<QString, QString> Sources;     // translation in the current language -> its English text
};

namespace FileDictionaryDetail {

QString Unescape(QStringView field)
{
    QString out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const QChar c = field[i];
        if (c != u'\\' || i + 1 == field.size()) {
            out += c;
            continue;
        }
        const QChar next = field[++i];
        switch (next.unicode()) {
        case u't': out += u'\t'; break;
        case u'n': out += u'\n'; break;
        case u'r': out += u'\r'; break;
        case u'\\': out += u'\\'; break;
        default: out += c; out += next; break;
        }
    }
    return out;
}

std::unique_ptr<TDictionaryState> Parse(const QString &fileName, const QByteArray &bytes)
{
    auto state = std::make_unique<TDictionaryState>();
    QString text = QString::fromUtf8(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    // Lines and fields are split before unescaping, so a tab or line break inside a text has to be
    // written as \t or \n; a real one would start a new field or line.
    const QStringList lines = text.split(u'\n');
    QList<int> badLines;
    for (qsizetype number = 0; number < lines.size(); ++number) {
        QStringView line = lines[number];
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.trimmed().isEmpty() || line.startsWith(u'#'))
            continue;
        const QList<QStringView> fields = line.split(u'\t');
        if (fields[0] == u"Language" && fields.size() >= 3) {
            TDictionaryLanguage language;
            bool ok = false;
            language.Index = fields[1].toInt(&ok);
            if (!ok) {
                // The loop counts from 0, the logged line numbers from 1.
                badLines << int(number + 1);
                continue;
            }
            language.Name = Unescape(fields[2]);
            language.IsoCode = fields.size() > 3 ? fields[3].toString() : QString();
            language.Primary = fields.size() > 4 && fields[4] == u"1";
            language.CodePage = fields.size() > 5 ? fields[5].toInt() : 0;
            state->Languages << language;
        } else if (fields[0] == u"Text" && fields.size() >= 2) {
            QStringList translations;
            // Field 0 is the keyword and field 1 the English text, so field i is the translation
            // for Languages[i - 2]. A line may hold fewer translations than there are languages,
            // so readers check the size first.
            for (qsizetype i = 2; i < fields.size(); ++i)
                translations << Unescape(fields[i]);
            // When an English text occurs twice, the later line replaces the earlier one.
            state->Texts.insert(Unescape(fields[1]), translations);
        } else {
            badLines << int(number + 1);
        }
    }
    if (!badLines.isEmpty()) {
        QStringList numbers;
        for (int n : std::as_const(badLines))
            numbers << QString::number(n);
        Logger()->Log(QStringLiteral("Dictionary %1: lines left out that are no language or text: %2")
                          .arg(fileName, numbers.join(QStringLiteral(", "))),
                      ltWarning);
    }
    return state;
}

int ColumnOf(const QList<TDictionaryLanguage> &languages, int index)
{
    for (qsizetype i = 0; i < languages.size(); ++i)
        if (languages[i].Index == index)
            return int(i);
    return -1;
}

// The current language and the way back from its translations; of two texts that share a
// translation the first in sort order is taken, so the way back does not change between runs.
void SetColumn(TDictionaryState &state, int index)
{
    state.Column = ColumnOf(state.Languages, index);
    // The reverse table fits one language only, so it is emptied even when the index is unknown;
    // English then returns its argument.
    state.Sources.clear();
    if (state.Column < 0)
        return;
    for (auto it = state.Texts.cbegin(); it != state.Texts.cend(); ++it)
        if (it->size() > state.Column && !it->at(state.Column).isEmpty()) {
            auto known = state.Sources.find(it->at(state.Column));
            if (known == state.Sources.end())
                state.Sources.insert(it->at(state.Column), it.key());
            else if (it.key() < *known)
                *known = it.key();
        }
}

} // namespace FileDictionaryDetail

TFileDictionary::TFileDictionary() = default;
TFileDictionary::~TFileDictionary() = default;

void TFileDictionary::Publish(std::unique_ptr<TDictionaryState> state)
{
    // The raw pointer is taken before the move empties state. It is stored last, once FStates owns
    // the state; the release store pairs with the readers' acquire load, so they see complete
    // tables.
    const TDictionaryState *published = state.get();
    if (state)
        FStates.push_back(std::move(state));
    FState.store(published, std::memory_order_release);
}

bool TFileDictionary::Open()
{
    QFile file(FFileName);
    if (FFileName.isEmpty() || !file.exists())
        return false;
    if (!file.open(QIODevice::ReadOnly))
        throw EDictionaryError(QStringLiteral("%1: %2").arg(FFileName, file.errorString()));
    auto state = FileDictionaryDetail::Parse(FFileName, file.readAll());
    // readAll does not report a failure by itself, so the error is asked for here, before a
    // half-read file could be published.
    if (file.error() != QFileDevice::NoError)
        throw EDictionaryError(QStringLiteral("%1: %2").arg(FFileName, file.errorString()));
    FileDictionaryDetail::SetColumn(*state, FLanguage);
    Publish(std::move(state));
    return true;
}

void TFileDictionary::Close()
{
    Publish(nullptr);
}

bool TFileDictionary::IsOpen() const
{
    return FState.load(std::memory_order_acquire) != nullptr;
}

void TFileDictionary::SetLanguage(int index)
{
    FLanguage = index;
    if (const TDictionaryState *current = FState.load(std::memory_order_acquire)) {
        // SetColumn writes into the state it is given, so it gets a copy that no reader can see
        // yet.
        auto changed = std::make_unique<TDictionaryState>(*current);
        FileDictionaryDetail::SetColumn(*changed, index);
        Publish(std::move(changed));
    }
    if (OnLanguageChange)
        OnLanguageChange();
}

QList<TDictionaryLanguage> TFileDictionary::Languages() const
{
    const TDictionaryState *state = FState.load(std::memory_order_acquire);
    return state ? state->Languages : QList<TDictionaryLanguage>();
}

QString TFileDictionary::Translate(const QString &text) const
{
    const TDictionaryState *state = FState.load(std::memory_order_acquire);
    if (!state || state->Column < 0)
        return ProgramText(text);
    const auto found = state->Texts.constFind(text);
    // A line that stops before the current language counts as untranslated, as an empty
    // translation does below: with Column 2 a text needs at least three entries.
    if (found == state->Texts.constEnd() || found->size() <= state->Column)
        return ProgramText(text);
    const QString &translation = found->at(state->Column);
    return translation.isEmpty() ? ProgramText(text) : translation;
}

QString TFileDictionary::English(const QString &shown) const
{
    const TDictionaryState *state = FState.load(std::memory_order_acquire);
    return state ? state->Sources.value(shown, shown) : shown;
}

/*
 * Draws a keyboard definition as a grid of buttons, and first generates the keys when the
 * definition carries a product group or is a menu of the day. LoadKeyboard is the way in: it
 * generates, sizes the grid, then draws the keyboard's own layer and those of its template chain.
 * Generated keys join the definition with a cell taken from an occupation list, so they are drawn
 * like hand-made ones. Product filling goes page by page, with the IsDone marks on the products
 * telling later pages what is already placed. Storing goes through callbacks, which one overload
 * swaps for the length of a call.
 */
#include "keyboards/KbdFrame.h"

#include "keyboards/KeyboardStore.h"

#include "core/DravikData.h"
#include "foundation/QBits.h"
#include "foundation/QIni.h"
#include "foundation/TouchKbdEx.h"
#include "foundation/classConceptList.h"
#include "foundation/logging.h"
#include "keyboards/KbdClassesTallric.h"
#include "menus/MenuSchema.h"
#include "products/ListLoader.h"
#include "products/ProductFilter.h"
#include "products/ProductsList.h"

#include <QDate>
#include <QDir>
#include <QVBoxLayout>
#include <algorithm>

namespace KbdFrameDetail {

const QString StyleSection = QStringLiteral("Keyboard style");
constexpr int FontKeyValue = 171;

// A colour setting: decimal or "$" and hexadecimal digits; `fallback` for other text.
quint32 ReadColorSetting(TQIniFile &ini, const QString &name, const QString &def, quint32 fallback)
{
    // `def` stands in for an absent setting and `fallback` for one that cannot be read, so callers
    // pass the same colour in both forms, such as "$FFFFFF" and 0x00FFFFFF.
    int value = 0;
    return TQIniFile::TryToInt(ini.ReadString(StyleSection, name, def).trimmed(), &value) ? quint32(value) : fallback;
}

// Font size and style of a key with value 171: the third part of its parameters a whole number,
// the fourth "B" and / or "I".
struct TKeyFont {
    // 0 leaves the button's size alone, as LoadButton applies only sizes above 0.
    int Size = 0;
    bool Bold = false, Italic = false;
};

TKeyFont KeyFont(const TTRKeyDef &key)
{
    TKeyFont font;
    if (key.Value != FontKeyValue)
        return font;
    // Quotes keep a part with blanks together: `x "Some Font" 12 BI` gives four parts, so the size
    // is 12 and both styles are set. Without the quotes the size would be looked for in "Font".
    const QStringList parts = TKeyboardFrame::Split(QLatin1Char(' '), key.Params);
    if (parts.size() > 2) {
        bool ok = false;
        const int size = parts[2].toInt(&ok);
        if (ok)
            font.Size = size;
    }
    if (parts.size() > 3) {
        font.Bold = parts[3].contains(QLatin1Char('B'), Qt::CaseInsensitive);
        font.Italic = parts[3].contains(QLatin1Char('I'), Qt::CaseInsensitive);
    }
    return font;
}

// The key has no cell yet: the code that places it sets ID from GetNextFreeSpaceID before adding
// it to a keyboard.
std::unique_ptr<TTRKeyDef> NewGeneratedKey(int code, const QString &caption, int value)
{
    auto key = std::make_unique<TTRKeyDef>();
    key->Code = code;
    key->Caption = caption;
    key->Value = value;
    return key;
}

// The keyboard's product filter: its product group (-1 when the text is no number, which no
// product has) and, with concepts in use, the keyboard's concepts.
std::unique_ptr<TProductFilter> KeyboardProductFilter(const TTRKeyboardDef &keyboard)
{
    auto filter = std::make_unique<TProductFilter>();
    bool ok = false;
    const int group = keyboard.ProductGroup.trimmed().toInt(&ok);
    filter->GroupID = ok ? group : -1;
    const TDravikData *data = DravikData();
    if (data && data->UseOfConcepts()) {
        // The returned set is shared and holds only until the next validity call, so it goes into
        // the filter's own set right here.
        const TQBits &concepts = keyboard.ConceptValidity();
        filter->ConceptsFilter().SetSize(concepts.Size());
        filter->ConceptsFilter().Assign(concepts);
        filter->AllConceptsSelected = false;
    }
    return filter;
}

} // namespace KbdFrameDetail

using namespace KbdFrameDetail;

TMenuKeyStyle TMenuKeyStyle::Read()
{
    const TDravikData *data = DravikData();
    if (!data || data->IniPath.isEmpty())
        return {};
    return Read(QDir(data->IniPath).filePath(QStringLiteral("Sales.ini")));
}

TMenuKeyStyle TMenuKeyStyle::Read(const QString &iniFileName)
{
    TMenuKeyStyle style;
    try {
        TQIniFile ini(iniFileName, true);
        // The defaults given here equal the member initialisers, so an absent setting and an
        // unreadable file lead to the same style.
        style.Traversal = ini.ReadInteger(StyleSection, QStringLiteral("Traversal"), 0);
        style.BkColor = ReadColorSetting(ini, QStringLiteral("MenuBtnBkColor"), QStringLiteral("$000000"), 0);
        style.FgColor = ReadColorSetting(ini, QStringLiteral("MenuBtnFgColor"), QStringLiteral("$FFFFFF"), 0x00FFFFFF);
        style.ScaleX = ini.ReadInteger(StyleSection, QStringLiteral("MenuBtnScaleX"), 2);
        style.ScaleY = ini.ReadInteger(StyleSection, QStringLiteral("MenuBtnScaleY"), 1);
        // Read only: nothing the reading added goes back to the file.
        ini.DiscardChanges();
    } catch (const EQIniException &error) {
        Logger()->LogError(error.Message());
        // A fresh style instead of the partly read one, so that a failure midway does not mix read
        // values with defaults.
        return {};
    }
    return style;
}

TKeyboardFrame::TKeyboardFrame(QWidget *parent) : QFrame(parent)
{
    // The widgets are created without a parent; adding each to a layout that is installed on its
    // container gives it one, and Qt's parent tree then deletes them with the frame.
    auto *outer = new QWidget;
    outer->setObjectName(QStringLiteral("Panel1"));
    auto *inner = new QWidget;
    inner->setObjectName(QStringLiteral("Panel2"));
    FTouchKbd = new TDesignTouchKbd;
    FTouchKbd->setObjectName(QStringLiteral("TouchKbd"));
    FTouchKbd->SetStretch(true);
    auto *innerLayout = new QVBoxLayout(inner);
    innerLayout->setContentsMargins(0, 0, 0, 0);
    innerLayout->addWidget(FTouchKbd);
    auto *outerLayout = new QVBoxLayout(outer);
    outerLayout->setContentsMargins(0, 0, 0, 0);
    outerLayout->addWidget(inner);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(outer);
}

// Defined here because the header only declares TTRKeyboardDef, and the unique_ptrs in
// FOwnKeyboards need the full type to delete their keyboards.
TKeyboardFrame::~TKeyboardFrame() = default;

TTouchBtnEx *TKeyboardFrame::GetButton(int index) const
{
    // Positions count from 1, so a grid of 4 rows and 5 columns accepts 1 to 20. The limit follows
    // the grid's current size, and keys stored for a cell outside it find no button.
    if (index < 1 || index > FTouchKbd->RowCount() * FTouchKbd->ColCount())
        return nullptr;
    return FTouchKbd->Button(index);
}

// Runs of delimiters give no empty parts, because a part counts only once something started it. A
// pair of quotes does start one: `a  "b c" ""` gives "a", "b c" and an empty part. The quotes
// themselves are dropped, and an unclosed quote runs to the end of the text.
QStringList TKeyboardFrame::Split(QChar delimiter, const QString &text)
{
    QStringList parts;
    QString part;
    bool quoted = false, started = false;
    for (const QChar c : text) {
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
            started = true;
        } else if (c == delimiter && !quoted) {
            if (started)
                parts << part;
            part.clear();
            started = false;
        } else {
            part += c;
            started = true;
        }
    }
    if (started)
        parts << part;
    return parts;
}

std::unique_ptr<TTRKeyDef> TKeyboardFrame::NewProductKey(const TProductInfo &product)
{
    auto key = NewGeneratedKey(atProduct, product.BtnTitle, product.PLU());
    key->UseText = product.UseTitle;
    key->BColor = WindowsColorValue(product.BColor);
    key->FColor = WindowsColorValue(product.FColor);
    key->UseIcon = product.UseImage;
    key->Image = product.ImageID;
    return key;
}

QString TKeyboardFrame::FollowOnName(const QString &name, int width)
{
    // Only the text after the last underscore can be the number. With width 5, "A_B_9" gives the
    // suffix "_10" and the stem "A_B"; together they take 6 characters, so the stem is cut to "A_"
    // and the result is "A__10".
    const qsizetype bar = name.lastIndexOf(QLatin1Char('_'));
    bool ok = false;
    const int number = bar < 0 ? 0 : name.mid(bar + 1).toInt(&ok);
    const QString suffix = QStringLiteral("_%1").arg(ok ? number + 1 : 1);
    QString stem = bar < 0 ? name : name.left(bar);
    // A name longer than its field would be refused, ending the filling at this page.
    if (width > 0 && stem.size() + suffix.size() > width)
        stem.truncate(std::max<qsizetype>(width - suffix.size(), 0));
    return stem + suffix;
}

void TKeyboardFrame::ResetKeyboard()
{
    for (TTouchBtnEx *button : FTouchKbd->Buttons()) {
        FTouchKbd->SetButtonScale(button, 1, 1);
        button->SetKeyType(ktEmpty);
        button->SetKeyCode(atNone);
        button->SetKeyValue(0);
        button->SetKeyParam(QString());
        button->SetGlyph(QImage());
        // LoadButton starts from the button's present font, so without this a size set for an
        // earlier key would stay.
        button->setFont(QFont());
        button->SetReadOnly(false);
        // The button only borrows its key, and a pointer left from the previous keyboard could
        // outlive that key.
        button->AnObject = nullptr;
        button->Invalidate();
    }
}

// Puts the key's look and action on the button and leaves a plain pointer to the key in AnObject,
// so the key must live as long as the button shows it. A null button or key is ignored, which lets
// the overload with a button number pass on whatever GetButton finds.
void TKeyboardFrame::LoadButton(TTouchBtnEx *button, TTRKeyDef *key)
{
    if (!button || !key)
        return;
    const TKeyFont keyFont = KeyFont(*key);
    button->SetKeyCode(key->Code);
    button->SetKeyValue(key->Value);
    button->SetKeyParam(key->Params);
    button->SetBkColor(ColorOfWindowsValue(key->BColor));
    button->SetFontColor(ColorOfWindowsValue(key->FColor));
    button->SetShowCaption(key->UseText);
    button->SetShowGlyph(key->UseIcon);
    QFont font = button->font();
    if (keyFont.Size > 0)
        font.setPointSize(keyFont.Size);
    font.setBold(keyFont.Bold);
    font.setItalic(keyFont.Italic);
    button->setFont(font);
    FTouchKbd->SetButtonScale(button, key->ScaleX, key->ScaleY);
    QImage picture;
    // Function keys ask for a picture even with image number 0, other keys only with a number. In
    // the remaining cases the null image removes the glyph of the key shown before.
    if (OnGetIcon && (key->Code == atFunction || key->Image != 0))
        picture = OnGetIcon(*key);
    button->SetGlyph(picture);
    button->SetCaption(key->Caption);
    button->AnObject = key;
    button->Invalidate();
}

void TKeyboardFrame::LoadButton(int buttonID, TTRKeyDef *key)
{
    LoadButton(GetButton(buttonID), key);
}

void TKeyboardFrame::LoadKeyboard(TTRKeyboardDef *keyboard, bool readOnly)
{
    FKeyboard = keyboard;
    if (!keyboard)
        return;
    // The mark is cleared once the keys are made, so loading the same definition again shows those
    // keys instead of generating anew.
    if (keyboard->IsMenuOfDayType) {
        CreateMODButtons(*keyboard, readOnly);
        keyboard->IsMenuOfDayType = false;
    } else if (!keyboard->ProductGroup.isEmpty()) {
        // The group may be cleared only after this call, since each page builds its product filter
        // from it and hands it to the next page.
        CreateKeyboardButtons(*keyboard, readOnly, nullptr, 1);
        keyboard->ProductGroup.clear();
    }
    if (!readOnly)
        ResetKeyboard();
    // Must come before the layers are loaded, because GetButton checks key positions against the
    // grid's size.
    FTouchKbd->SetDimension(keyboard->Rows, keyboard->Cols);
    // Later layers overwrite earlier ones, so a template key with a code takes over the button of
    // an own key on the same cell.
    LoadLayer(*keyboard, readOnly);
    // The template chain, each keyboard once, so a cycle in the stored templates ends here.
    for (TTRKeyboardDef *templ : keyboard->TemplateChain())
        LoadLayer(*templ, true);
    FTouchKbd->show();
}

void TKeyboardFrame::LoadKeyboard(TTRKeyboardDef *keyboard, bool readOnly, TKeyboardFilling &filling)
{
    // Both callbacks hold `filling` by reference and must not remain after this call, so the
    // previous ones are put back on the normal path and on an exception alike.
    auto saveKey = std::exchange(OnSaveKeyDef, [&](int keyboardID, const TTRKeyDef &key) { filling.AddKey(keyboardID, key); });
    auto saveKeyboard = std::exchange(OnSaveKeyboard, [&](TTRKeyboardDef &follower) { return filling.AddKeyboard(follower); });
    const int nameWidth = std::exchange(FNameWidth, filling.NameWidth());
    auto restore = [&] {
        OnSaveKeyDef = std::move(saveKey);
        OnSaveKeyboard = std::move(saveKeyboard);
        FNameWidth = nameWidth;
    };
    try {
        LoadKeyboard(keyboard, readOnly);
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

void TKeyboardFrame::LoadLayer(TTRKeyboardDef &keyboard, bool readOnly)
{
    for (int i = 0; i < keyboard.Count(); ++i) {
        TTRKeyDef *key = keyboard.Items(i);
        // Skipping keys without code in a read-only layer keeps an empty template key from
        // blanking the keyboard's own key on that cell.
        if (readOnly && key->Code == 0)
            continue;
        TTouchBtnEx *button = GetButton(key->ID);
        if (!button)
            continue;
        LoadButton(button, key);
        button->SetReadOnly(readOnly);
    }
}

void TKeyboardFrame::SaveKey(const TTRKeyboardDef &keyboard, const TTRKeyDef &key) const
{
    if (OnSaveKeyDef)
        OnSaveKeyDef(keyboard.ID, key);
}

TTRKeyDef *TKeyboardFrame::CreateKeybNavButton(TTRKeyboardDef &keyboard, TOccupationList &list, int keyboardID,
                                               const QString &navText)
{
    // The key's value is the ID of the keyboard it switches to, so that keyboard must have its ID
    // already.
    auto key = NewGeneratedKey(atKbdSwitch, navText, keyboardID);
    key->UseText = true;
    key->UseIcon = false;
    key->BColor = 0;
    key->FColor = 0x00FFFFFF;
    const int cell = MODTRKeyboard().GetNextFreeSpaceID(list, *key, keyboard.Cols, keyboard.Rows);
    if (cell < 0)
        return nullptr;
    key->ID = cell;
    // The keyboard owns the key from here on; the caller gets a borrowed pointer, used to store
    // the key.
    return static_cast<TTRKeyDef *>(keyboard.Add(std::move(key)));
}

std::unique_ptr<TTRKeyboardDef> TKeyboardFrame::CreateNewKeyboard(const TTRKeyboardDef &keyboard)
{
    if (!OnSaveKeyboard)
        return nullptr;
    auto next = std::make_unique<TTRKeyboardDef>();
    next->Name = FollowOnName(keyboard.Name, FNameWidth);
    next->GroupID = keyboard.GroupID;
    next->GroupName = keyboard.GroupName;
    next->Template = keyboard.Template;
    next->TemplateID = keyboard.Template ? keyboard.TemplateID : 0;
    // With a template, its grid size wins over that of the page before, so the template's keys
    // keep their cells on the new page.
    next->Rows = keyboard.Template ? keyboard.Template->Rows : keyboard.Rows;
    next->Cols = keyboard.Template ? keyboard.Template->Cols : keyboard.Cols;
    next->AutoFillType = keyboard.AutoFillType;
    // FillPage needs the group for the next page too; an empty text would become group -1 and let
    // no product through.
    next->ProductGroup = keyboard.ProductGroup;
    // Comes last because the callback receives the keyboard to store it. The ID can be -1 here,
    // which FillPage checks before using the keyboard.
    next->ID = OnSaveKeyboard(*next);
    return next;
}

// Counts the unplaced, accepted products after `index`, but stops at 2: FillPage only has to know
// whether more than one is still waiting.
int TKeyboardFrame::PeekProducts(TProductsList &products, int index, TProductFilter &filter) const
{
    int found = 0;
    for (int i = index + 1; i < products.Count() && found < 2; ++i) {
        TProductInfo *product = products.Items(i);
        if (!product->IsDone && filter.Accepted(product))
            ++found;
    }
    return found;
}

void TKeyboardFrame::CreateKeyboardButtons(TTRKeyboardDef &keyboard, bool readOnly, TProductsList *products, int currentPage)
{
    // A keyboard that already has keys is left as it is, which also covers follow-on pages that
    // still carry their product group when they are opened later.
    if (keyboard.Count() > 0)
        return;
    if (!products) {
        products = ProductList ? ProductList : ProductsList();
        if (!products)
            return;
        // Marks left by an earlier filling would hide products from this one. A caller that passes
        // its own list keeps the marks as they are.
        for (int i = 0; i < products->Count(); ++i)
            products->Items(i)->IsDone = false;
    }
    // Page after page in a loop: a large group can make many follow-on keyboards.
    TTRKeyboardDef *page = &keyboard;
    int first = 0, previousID = 0;
    // FillPage returns the stored follow-on keyboard, or null to end the loop, and moves `first`
    // to where the next page's walk starts. The ID of the page just filled becomes the target of
    // the next page's "Vorige" key.
    while (page) {
        TTRKeyboardDef *filled = page;
        page = FillPage(*filled, readOnly, *products, currentPage, first, previousID);
        previousID = filled->ID;
        ++currentPage;
    }
}

TTRKeyboardDef *TKeyboardFrame::FillPage(TTRKeyboardDef &keyboard, bool readOnly, TProductsList &products, int currentPage,
                                         int &first, int previousID)
{
    if (!readOnly)
        ResetKeyboard();
    const std::unique_ptr<TProductFilter> filter = KeyboardProductFilter(keyboard);
    // AutoFillType takes the place that Traversal has in CreateMODButtons, so it sets the
    // direction in which cells are filled.
    TOccupationList list = MODTRKeyboard().CreateOccupiedBtnList(keyboard, keyboard.AutoFillType);
    const int freeCells = MODTRKeyboard().CountFreeSpaces(list);
    if (freeCells == 0 || list.size() < 2)
        return nullptr;
    // The page limit comes from the whole product list, accepted or not: 100 products and 20 free
    // cells give 100 / 20 + 1 = 6.
    const int numPages = products.Count() / freeCells + 1;
    // Cells kept for navigation: the first page needs only "Volgende", later pages "Vorige" as
    // well.
    const int reserve = numPages > 1 && currentPage > 1 ? 2 : 1;

    bool outOfRoom = false;
    int next = products.Count();   // where the next page's walk starts
    for (int i = first; i < products.Count(); ++i) {
        TProductInfo *product = products.Items(i);
        if (product->IsDone || !filter->Accepted(product))
            continue;
        std::unique_ptr<TTRKeyDef> key = NewProductKey(*product);
        const int cell = MODTRKeyboard().GetNextFreeSpaceID(list, *key, keyboard.Cols, keyboard.Rows);
        if (cell < 0) {
            outOfRoom = true;
            // This product was not placed, so the next page starts with it; after a placed product
            // the start is one further.
            next = i;
            break;
        }
        key->ID = cell;
        const TTRKeyDef *placed = static_cast<TTRKeyDef *>(keyboard.Add(std::move(key)));
        product->IsDone = true;
        SaveKey(keyboard, *placed);
        // Stops at the reserved cells only when two or more products wait. On a first page with 20
        // free cells and one-cell keys, 19 products leave one cell: a single waiting product takes
        // it and saves a page, while two or more leave it to "Volgende".
        if (MODTRKeyboard().CountFreeSpaces(list) <= reserve && PeekProducts(products, i, *filter) >= 2) {
            outOfRoom = true;
            next = i + 1;
            break;
        }
    }

    // Navigation keys are placed after the products, so they take the cells the walk left over.
    if (currentPage > 1)
        if (const TTRKeyDef *back = CreateKeybNavButton(keyboard, list, previousID, QStringLiteral("Vorige")))
            SaveKey(keyboard, *back);

    if (!outOfRoom || currentPage >= numPages)
        return nullptr;
    // The follow-on keyboard is stored before its "Volgende" key is made, because the key needs
    // the new ID. If storing fails, no key is made and the filling ends with this page.
    std::unique_ptr<TTRKeyboardDef> created = CreateNewKeyboard(keyboard);
    if (!created || created->ID <= 0)
        return nullptr;
    if (const TTRKeyDef *forward = CreateKeybNavButton(keyboard, list, created->ID, QStringLiteral("Volgende")))
        SaveKey(keyboard, *forward);
    // Taken before the move below, which leaves `created` empty; the list or FOwnKeyboards then
    // keeps the keyboard alive.
    TTRKeyboardDef *following = created.get();
    if (TTRKeyboardList *owner = keyboard.TROwner())
        owner->Add(std::move(created));
    else
        FOwnKeyboards.push_back(std::move(created));
    first = next;
    return following;
}

// Adds one switch key for each menu section that finds room. These keys do not go through SaveKey,
// so they exist only in the loaded definition. Without a schema the keyboard stays unchanged.
void TKeyboardFrame::CreateMODButtons(TTRKeyboardDef &keyboard, bool readOnly)
{
    Q_UNUSED(readOnly);
    TMenuSchemaList *schemas = Scheduler();
    TMenuSchema *schema = schemas ? schemas->GetNearest(false, QDate::currentDate()) : nullptr;
    if (!schema)
        return;
    const TMenuKeyStyle style = TMenuKeyStyle::Read();
    TOccupationList list = MODTRKeyboard().CreateOccupiedBtnList(keyboard, style.Traversal);
    keyboard.ReadOnly = true;
    const QStringList &sections = schema->Sections();
    for (int i = 0; i < sections.size(); ++i) {
        auto key = NewGeneratedKey(atKbdSwitch, sections[i], VIRTKEYBOARDCODE);
        // Every section key has the same value, so the section's index in the schema is what tells
        // them apart.
        key->Params = QString::number(i);
        key->UseText = true;
        key->UseIcon = false;
        key->BColor = style.BkColor;
        key->FColor = style.FgColor;
        // The scale has to be set before the cell search, which is given the key and so can take
        // its size into account.
        key->ScaleX = style.ScaleX;
        key->ScaleY = style.ScaleY;
        const int cell = MODTRKeyboard().GetNextFreeSpaceID(list, *key, keyboard.Cols, keyboard.Rows);
        if (cell < 0)
            continue;
        key->ID = cell;
        keyboard.Add(std::move(key));
    }
}

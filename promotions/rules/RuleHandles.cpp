/*
 * Turns a rule set into a tree of row handles, paints a row as a sentence of clickable words, and
 * maps mouse positions back to those words. Loading builds the tree and descends into nested sets.
 * Painting clears the row's word rectangles, then expands the rule type's name as a template,
 * whose parameters lead to further links, some with templates of their own. Mouse moves and clicks
 * are tested against the rectangles left by the last painting, so a row has to be drawn before its
 * words answer. Clicks go on to the root's data source, which also receives the repaint requests.
 */
#include "promotions/rules/RuleHandles.h"

#include "promotions/rules/PromoRuleDataSource.h"
#include "promotions/rules/PromoRuleEngine.h"
#include "promotions/rules/RuleEngine.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QWidget>

// --- colours -----------------------------------------------------------------------------------

QColor RuleWordColors::PlainText()
{
    // Read from the palette at each call, so a changed palette shows at the next painting.
    return QGuiApplication::palette().color(QPalette::WindowText);
}

QColor RuleWordColors::Link(bool valid, bool value, bool hot)
{
    // Validity outranks the kind of word: Link(false, true, false) is red although the word is a
    // value.
    if (!valid)
        return hot ? QColor(255, 128, 128) : QColor(255, 0, 0);
    if (value)
        return hot ? QColor(0, 128, 255) : QColor(0, 0, 255);
    return hot ? QColor(0, 255, 128) : QColor(0, 128, 0);
}

// --- handles -----------------------------------------------------------------------------------

TRuleHandle::~TRuleHandle() = default;

bool TRuleHandle::DrawTreeListNode(const TRuleTreeNode &, QPainter &, QRect)
{
    return false;
}

void TRuleHandle::TreeListMouseMove(QWidget *, Qt::KeyboardModifiers, int, int) {}
void TRuleHandle::TreeListMouseDown(QWidget *, Qt::KeyboardModifiers, int, int) {}

// Does not compare the handle itself, since the root shows no line. The line handle's override
// tests itself first and then comes here for its children, which makes the search depth first.
TLineRuleHandle *TRuleHandle::FindHandleByRuleSetLine(const TRuleSetLine *line)
{
    for (int i = 0; i < GetChildCount(); ++i)
        if (TLineRuleHandle *found = GetChild(i)->FindHandleByRuleSetLine(line))
            return found;
    return nullptr;
}

int TRuleHandle::IndexOfChild(const TLineRuleHandle *child) const
{
    for (int i = 0; i < GetChildCount(); ++i)
        if (GetChild(i) == child)
            return i;
    return -1;
}

// The list is made on first need. GetChildCount reads a missing list as no children, while
// GetChild dereferences it, so an index has to come from the count.
void TRuleHandle::PrepareChildList()
{
    if (!FChildList)
        FChildList = std::make_unique<std::vector<std::unique_ptr<TLineRuleHandle>>>();
}

// Appends after any children already present, so a reload needs ClearChildren first. The set must
// not be null.
void TRuleHandle::LoadRuleSet(TRuleSet *ruleSet)
{
    for (int i = 0; i < ruleSet->GetRuleCount(); ++i) {
        // The constructor puts the handle into this object's child list, which owns it, so nothing
        // is deleted here. Its parent must be known before LoadRuleLine, which climbs the tree to
        // find repeated sets.
        auto *handle = new TLineRuleHandle(GetRootRuleHandle(), this);
        handle->LoadRuleLine(ruleSet->GetLine(i));
    }
}

// The handle taken out keeps its root pointer and its destructor reads the root, so it must be
// freed before the root is.
std::unique_ptr<TLineRuleHandle> TRuleHandle::ExtractChild(TLineRuleHandle *child)
{
    const int index = IndexOfChild(child);
    // An index of 0 or more also proves that the child list exists, so the code below may
    // dereference it.
    if (index < 0)
        return nullptr;
    // The move leaves a null entry behind; the erase removes it and shifts the later children down
    // by one.
    std::unique_ptr<TLineRuleHandle> taken = std::move(FChildList->at(size_t(index)));
    FChildList->erase(FChildList->begin() + index);
    return taken;
}

TRootRuleHandle::TRootRuleHandle(TRuleSet *ruleSet) : FRuleSet(ruleSet)
{
    // LoadRuleSet calls the virtual GetRootRuleHandle. Inside this constructor that already
    // resolves to the root's own override, and the members are initialised by now.
    if (ruleSet)
        LoadRuleSet(ruleSet);
}

// The row being left keeps its FActiveLink. GetHot also compares the active handle, so the word
// goes cold through the switch alone. The new row is not repainted here; TreeListMouseMove does
// that when its link changes.
void TRootRuleHandle::SetActiveRuleHandle(TLineRuleHandle *value)
{
    if (value == FActiveRuleHandle)
        return;
    if (FActiveRuleHandle)
        FActiveRuleHandle->Repaint();
    FActiveRuleHandle = value;
}

TRuleWordLink *TRuleWordLinkList::FinByX(int x) const
{
    // Where two words overlap, the link created first wins.
    for (const auto &link : FItems)
        if (link->IsMyX(x))
            return link.get();
    return nullptr;
}

// The handle must be made with new and a non-null parent, because the parent's list takes
// ownership of it at once.
TLineRuleHandle::TLineRuleHandle(TRootRuleHandle *rootRuleHandle, TRuleHandle *parent)
    : FParent(parent), FRootRuleHandle(rootRuleHandle)
{
    parent->PrepareChildList();
    parent->FChildList->emplace_back(this);
}

TLineRuleHandle::~TLineRuleHandle()
{
    // Keeps the root from holding a pointer to a freed row. The root must therefore still be alive
    // when a line handle is destroyed.
    if (FRootRuleHandle->FActiveRuleHandle == this)
        FRootRuleHandle->FActiveRuleHandle = nullptr;
}

QString TLineRuleHandle::GetLogicalOperatorText() const
{
    // The first line under a parent has nothing before it to be joined to, so it shows no
    // operator. This holds for the first line of a nested set too: three lines show two operators.
    if (FParent->GetChildCount() > 0 && FParent->GetChild(0) == this)
        return {};
    TLogicalRuleOperator *op = FRuleSetLine ? FRuleSetLine->GetLogicalOperator() : nullptr;
    return op ? op->GetName() : QString();
}

QString TLineRuleHandle::GetRuleObjectValueText() const
{
    TRule *rule = FRuleSetLine ? FRuleSetLine->GetRule() : nullptr;
    return rule ? rule->GetObjectDisplayText() : QString();
}

QString TLineRuleHandle::GetDisplayText() const
{
    return FRuleSetLine ? FRuleSetLine->GetDisplayText() : QString();
}

bool TLineRuleHandle::DrawTreeListNode(const TRuleTreeNode &node, QPainter &canvas, QRect rect)
{
    // From now on Repaint passes requests on; before the first drawing it ignores them.
    FDrawn = true;
    // Only where this drawing puts the words answers the mouse.
    for (int i = 0; i < FRuleWordLinkList.Count(); ++i)
        FRuleWordLinkList.Items(i)->ClearRects();
    // The words change font and pen, so the painter's state is saved here and restored before
    // returning.
    canvas.save();
    // DrawWord takes rect by reference and moves its left edge past the word, so what follows
    // starts after the operator. An empty operator leaves rect as it is.
    GetLink(TLogicalOperatorWordLink::Class)->DrawWord(canvas, rect);
    TRule *rule = FRuleSetLine ? FRuleSetLine->GetRule() : nullptr;
    // A nested set is drawn straight onto the canvas and not through a link, so on such a row the
    // logical operator is the one word that answers the mouse. Expanded it reads "(", collapsed
    // with children "(...)", and without children its display text.
    if (dynamic_cast<TRuleSetRule *>(rule)) {
        QString text = GetDisplayText();
        if (node.Expanded)
            text = QStringLiteral("(");
        else if (node.HasChildren)
            text = QStringLiteral("(...)");
        QFont font = canvas.font();
        font.setBold(false);
        canvas.setFont(font);
        canvas.setPen(RuleWordColors::PlainText());
        canvas.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    } else if (rule) {
        GetLink(TRuleTypeWordLink::Class)->DrawWord(canvas, rect);
    }
    canvas.restore();
    return true;
}

void TLineRuleHandle::TreeListMouseMove(QWidget *treeList, Qt::KeyboardModifiers, int x, int)
{
    // The row becomes active before its repaint is requested, because GetHot gives true only for a
    // link of the active handle.
    FRootRuleHandle->SetActiveRuleHandle(this);
    TRuleWordLink *link = FRuleWordLinkList.FinByX(x);
    // Repaints when the link under the mouse changes, not at each move. Leaving a word for a gap
    // counts as a change, with a null link.
    if (link != FActiveLink) {
        FActiveLink = link;
        Repaint();
    }
    if (treeList) {
        if (link)
            treeList->setCursor(Qt::PointingHandCursor);
        else
            treeList->unsetCursor();
    }
}

void TLineRuleHandle::TreeListMouseDown(QWidget *, Qt::KeyboardModifiers, int x, int y)
{
    // A click between words or on plain text finds no link and is ignored.
    if (TRuleWordLink *link = FRuleWordLinkList.FinByX(x))
        link->MouseClick(x, y);
}

TLineRuleHandle *TLineRuleHandle::FindHandleByRuleSetLine(const TRuleSetLine *line)
{
    if (FRuleSetLine == line)
        return this;
    return TRuleHandle::FindHandleByRuleSetLine(line);
}

void TLineRuleHandle::LoadRuleLine(TRuleSetLine *line)
{
    // Set before the children are loaded, because their search for repeated sets reads this line
    // through RuleSetLine().
    FRuleSetLine = line;
    auto *nested = dynamic_cast<TRuleSetRule *>(line ? line->GetRule() : nullptr);
    if (!nested)
        return;
    PrepareChildList();
    // A set that a row above already shows (a set holding itself) is not shown again below it.
    TRuleSet *inner = nested->GetRuleSet();
    // The root's set is tested apart because the climb below stops at the root, which has no line
    // to compare.
    if (!inner || inner == FRootRuleHandle->RuleSet())
        return;
    // The casts hold because the root is the one handle that is not a line handle, and the loop
    // ends there. Only rows above are compared, so two sibling lines may both show the same set.
    // If set B holds a line with B itself, that inner row finds B one step up and gets no
    // children.
    for (TRuleHandle *up = Parent(); up && up != FRootRuleHandle; up = static_cast<TLineRuleHandle *>(up)->Parent()) {
        const auto *above = dynamic_cast<TRuleSetRule *>(static_cast<TLineRuleHandle *>(up)->RuleSetLine()
                                                             ? static_cast<TLineRuleHandle *>(up)->RuleSetLine()->GetRule()
                                                             : nullptr);
        if (above && above->GetRuleSet() == inner)
            return;
    }
    // Recurses through LoadRuleSet and LoadRuleLine; the tests above are what end the recursion
    // for sets that contain each other.
    LoadRuleSet(inner);
}

// Needs a loaded line, since FRuleSetLine is dereferenced at the end. Existing links need no
// reset: they fetch the rule through the line whenever they draw.
void TLineRuleHandle::SetRuleType(TRuleType *ruleType)
{
    if (!ruleType)
        throw ERuleEngineException(QStringLiteral("A rule type is required."));
    // FRuleType is the type last set through this method; LoadRuleLine does not fill it.
    if (ruleType == FRuleType)
        return;
    FRuleType = ruleType;
    std::unique_ptr<TRule> rule = ruleType->CreateRule();
    rule->Init();
    // Ownership goes to AddItem, so the line is given the pointer it returns and not the local
    // one, which is empty after the move.
    auto *entered = static_cast<TRule *>(GetRuleEngine()->Rules().AddItem(std::move(rule)));
    FRuleSetLine->SetRule(entered);
}

TRuleWordLink *TLineRuleHandle::GetLink(const TRuleWordLinkClass &linkClass)
{
    // A kind is recognised by the address of its static Class object, so a copied
    // TRuleWordLinkClass would match nothing and add a second link of the same kind.
    for (int i = 0; i < FRuleWordLinkList.Count(); ++i)
        if (&FRuleWordLinkList.Items(i)->LinkClass() == &linkClass)
            return FRuleWordLinkList.Items(i);
    return linkClass.Create(this);
}

void TLineRuleHandle::ResetLinks()
{
    // FActiveLink points into the list, so it is dropped before the links are freed. Pointers to
    // links held elsewhere end here as well.
    FActiveLink = nullptr;
    FRuleWordLinkList.Clear();
}

void TLineRuleHandle::Repaint()
{
    if (FDrawn && FRootRuleHandle->DataSource())
        FRootRuleHandle->DataSource()->RepaintHandle(this);
}

TRuleWordLink *TLineRuleHandle::GetActiveLink() const
{
    TLineRuleHandle *active = GetActiveRuleHandle();
    return active ? active->FActiveLink : nullptr;
}

TRuleEngine *TLineRuleHandle::GetRuleEngine() const
{
    // A handle without a line falls back on the root's set; with neither, the result is null.
    if (FRuleSetLine)
        return FRuleSetLine->RuleEngine();
    TRuleSet *set = FRootRuleHandle->RuleSet();
    return set ? set->RuleEngine() : nullptr;
}

// --- word links --------------------------------------------------------------------------------

TRule *TRuleWordLink::GetRule() const
{
    TRuleSetLine *line = GetRulSetLine();
    return line ? line->GetRule() : nullptr;
}

TRuleSetLine *TRuleWordLink::GetRulSetLine() const
{
    return FRuleHandle->RuleSetLine();
}

TPromoRuleDataSource *TRuleWordLink::GetDataSource() const
{
    return FRuleHandle->GetRootRuleHandle()->DataSource();
}

bool TRuleWordLink::GetHot() const
{
    // All conditions must hold, so a data source that is not editable never shows a hot word, even
    // with the mouse on it.
    const TLineRuleHandle *active = FRuleHandle->GetActiveRuleHandle();
    return active == FRuleHandle && active->OwnActiveLink() == this && GetDataSource() && GetDataSource()->Editable();
}

QColor TRuleWordLink::GetLinkTextColor() const
{
    return RuleWordColors::Link(true, false, GetHot());
}

QColor TRuleValueWordLink::GetLinkTextColor() const
{
    return RuleWordColors::Link(true, true, GetHot());
}

// Changes no value itself: the data source gets the link, through which GetValue and SetValue
// reach the rule.
void TRuleValueWordLink::MouseClick(int x, int y)
{
    if (GetDataSource())
        GetDataSource()->DoRuleValueLinkClick(this, x, y);
}

// Also decides the measuring, as link words are bold: call it before taking QFontMetrics from the
// canvas.
void TRuleWordLink::SetFont(QPainter &canvas, bool link) const
{
    QFont font = canvas.font();
    font.setBold(link);
    canvas.setFont(font);
    // Validity is tested before GetLinkTextColor, so a subclass that overrides the colour affects
    // valid words only.
    if (!link)
        canvas.setPen(RuleWordColors::PlainText());
    else if (!GetIsValid())
        canvas.setPen(RuleWordColors::Link(false, false, GetHot()));
    else
        canvas.setPen(GetLinkTextColor());
}

void TRuleWordLink::DoDrawText(QPainter &canvas, QRect &rect, const QString &text)
{
    if (text.isEmpty())
        return;
    canvas.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    const QFontMetrics metrics(canvas.font());
    int width = metrics.horizontalAdvance(text);
    // Text that does not end in a space gets the width of one blank added. With a blank of 4 and
    // "in" 12 wide, the left edge moves from 100 to 116.
    if (!text.back().isSpace())
        width += metrics.horizontalAdvance(QLatin1Char(' '));
    rect.setLeft(rect.left() + width);
}

// Splits the text into leading blanks, word and trailing blanks, so that the blanks are neither
// underlined nor clickable. For " in the " the word is "in the" and start is 1. Text of blanks
// alone is drawn as the leading part, and the word's rectangle gets width 0, which IsMyX never
// matches.
void TRuleWordLink::DrawLink(QPainter &canvas, QRect &rect, const QString &text)
{
    SetFont(canvas, true);
    const QString word = text.trimmed();
    const qsizetype start = word.isEmpty() ? text.size() : text.indexOf(word);
    DoDrawText(canvas, rect, text.left(start));
    const QFontMetrics metrics(canvas.font());
    // Taken after the leading blanks have moved the left edge, and before the word moves it again.
    FRect = rect;
    FRect.setWidth(metrics.horizontalAdvance(word));
    DoDrawText(canvas, rect, word);
    DrawUnderline(canvas);
    DoDrawText(canvas, rect, text.mid(start + word.size()));
}

void TRuleWordLink::DrawUnderline(QPainter &canvas) const
{
    // The dots sit 5 pixels above the bottom of the row and use the link's pen. With left 10 and
    // width 5 they fall on x = 10, 12 and 14.
    const int y = FRect.top() + FRect.height() - 5;
    for (int x = FRect.left(); x < FRect.left() + FRect.width(); x += 2)
        canvas.drawPoint(x, y);
}

void TRuleWordLink::DrawNormalText(QPainter &canvas, QRect &rect, const QString &text) const
{
    // FRect is left untouched, so plain words do not answer the mouse.
    SetFont(canvas, false);
    DoDrawText(canvas, rect, text);
}

// The operator and modifier links override this to make their plain words clickable.
void TRuleWordLink::DrawNormalTextPart(QPainter &canvas, QRect &rect, const QString &text)
{
    DrawNormalText(canvas, rect, text);
}

void TRuleWordLink::DrawWord(QPainter &canvas, QRect &rect)
{
    const QString text = GetText();
    if (!text.isEmpty())
        DrawLink(canvas, rect, text);
}

// Reads the template once from left to right, gathering plain text until a parameter is complete.
// In "between %V1 and %V2" the V selects a kind of length 2, the 1 completes it, "between " is
// drawn and then the first value. Letters are matched in either case. A parameter that no kind
// accepts stays in the sentence as written.
void TRuleWordLink::DrawTextWithParameters(QPainter &canvas, QRect &rect, const QString &text)
{
    QString plain;
    QString param;
    bool open = false;
    const TRuleWordLinkClass *paramClass = nullptr;
    // Clears the gathered text once drawn; otherwise it would appear again before the next
    // parameter.
    const auto flushPlain = [&] {
        if (!plain.isEmpty())
            DrawNormalTextPart(canvas, rect, plain);
        plain.clear();
    };
    for (const QChar c : text) {
        if (c == QLatin1Char('%')) {
            if (open)
                plain += c;
            else {
                open = true;
                param.clear();
            }
            continue;
        }
        if (!open) {
            plain += c;
            continue;
        }
        param += c;
        if (param.size() == 1) {
            // The letter is looked up through a virtual method, so V means an operator value in
            // one template and a modifier value in another. From here on paramClass is set while a
            // parameter is open.
            paramClass = GetLinkClassForParameter(c.toUpper());
            if (!paramClass) {
                plain += QLatin1Char('%') + param;
                open = false;
                continue;
            }
        }
        if (param.size() < paramClass->ParamLength)
            continue;
        open = false;
        // The letter gives the family and this call the kind to draw; the two may differ, as with
        // V1 and V2.
        const TRuleWordLinkClass *final = paramClass->SpecifyParamClass(*paramClass, param.toUpper(), GetRule());
        if (!final) {
            plain += QLatin1Char('%') + param;
            continue;
        }
        // The text before the parameter has to be drawn first, because each drawing moves the left
        // edge of rect.
        flushPlain();
        FRuleHandle->GetLink(*final)->DrawWord(canvas, rect);
    }
    // A template that ends inside a parameter, such as a final "%V", keeps those characters as
    // plain text.
    if (open && !param.isEmpty())
        plain += QLatin1Char('%') + param;
    flushPlain();
}

// The kinds.

#define TALLRIC_LINK_CLASS_DEF(Name, Length, Specify) \
    const TRuleWordLinkClass Name::Class = {&TRuleWordLink::CreateLink<Name>, Length, Specify};

namespace {

const TRuleWordLinkClass *SpecifyOperatorValue(const TRuleWordLinkClass &, const QString &param, const TRule *)
{
    // The parser calls this once ParamLength characters are gathered, here 2, so position 1
    // exists. V1 leads to value number 1, which is index 0 in the rule.
    switch (param.at(1).unicode()) {
    case '1': return &TRuleValue1WordLink::Class;
    case '2': return &TRuleValue2WordLink::Class;
    case '3': return &TRuleValue3WordLink::Class;
    default: return nullptr;
    }
}

// A modifier template has two value parameters: the second and the third modifier.
const TRuleWordLinkClass *SpecifyModifierValue(const TRuleWordLinkClass &, const QString &param, const TRule *)
{
    // The numbers are shifted by one: V1 makes the link with value number 2, index 1 in the rule,
    // and V2 the one with index 2. Index 0 belongs to the Yes/No word.
    switch (param.at(1).unicode()) {
    case '1': return &TRuleModifier1WordLink::Class;
    case '2': return &TRuleModifier2WordLink::Class;
    default: return nullptr;
    }
}

// Product-group rules show their one modifier (subgroups included) directly as a Yes/No word.
const TRuleWordLinkClass *SpecifyModifier(const TRuleWordLinkClass &self, const QString &param, const TRule *rule)
{
    if (param.size() != self.ParamLength)
        return nullptr;
    // The kind returned here is used just to find or create the link, so its own ParamLength is
    // not consulted.
    if (dynamic_cast<const TProductGroupRule *>(rule))
        return &TRuleModifierBooleanValueWordLink::Class;
    return &self;
}

// A null rule gives null as well, so callers test the result once for both cases.
TRuleWithOperator *WithOperator(TRule *rule)
{
    return dynamic_cast<TRuleWithOperator *>(rule);
}

} // namespace

// ParamLength and the last entry matter for kinds that a GetLinkClassForParameter returns. The
// others are reached through GetLink or a specify function, which use no more than the address and
// Create.
TALLRIC_LINK_CLASS_DEF(TLogicalOperatorWordLink, 1, &TRuleWordLink::SpecifyByLength)
TALLRIC_LINK_CLASS_DEF(TRuleTypeWordLink, 1, &TRuleWordLink::SpecifyByLength)
TALLRIC_LINK_CLASS_DEF(TRuleObjectValueWordLink, 1, &TRuleWordLink::SpecifyByLength)
TALLRIC_LINK_CLASS_DEF(TRuleOperatorWordLink, 1, &TRuleWordLink::SpecifyByLength)
TALLRIC_LINK_CLASS_DEF(TRuleOperatorNormalTextLink, 1, &TRuleWordLink::SpecifyByLength)
TALLRIC_LINK_CLASS_DEF(TRuleOperatorValueWordLink, 2, &SpecifyOperatorValue)
TALLRIC_LINK_CLASS_DEF(TRuleValue1WordLink, 2, &TRuleWordLink::SpecifyByLength)
TALLRIC_LINK_CLASS_DEF(TRuleValue2WordLink, 2, &TRuleWordLink::SpecifyByLength)
TALLRIC_LINK_CLASS_DEF(TRuleValue3WordLink, 2, &TRuleWordLink::SpecifyByLength)
TALLRIC_LINK_CLASS_DEF(TRuleModifierWordLink, 1, &SpecifyModifier)
TALLRIC_LINK_CLASS_DEF(TRuleModifierNormalTextLink, 1, &TRuleWordLink::SpecifyByLength)
TALLRIC_LINK_CLASS_DEF(TRuleModifierValueWordLink, 2, &SpecifyModifierValue)
TALLRIC_LINK_CLASS_DEF(TRuleModifierBooleanValueWordLink, 2, &TRuleWordLink::SpecifyByLength)
TALLRIC_LINK_CLASS_DEF(TRuleModifier1WordLink, 2, &TRuleWordLink::SpecifyByLength)
TALLRIC_LINK_CLASS_DEF(TRuleModifier2WordLink, 2, &TRuleWordLink::SpecifyByLength)
#undef TALLRIC_LINK_CLASS_DEF

QString TLogicalOperatorWordLink::GetText() const
{
    return FRuleHandle->GetLogicalOperatorText();
}

void TLogicalOperatorWordLink::MouseClick(int x, int y)
{
    if (GetDataSource())
        GetDataSource()->DoRuleLogicalOperatorLinkClick(this, x, y);
}

const TRuleWordLinkClass *TRuleTypeWordLink::GetLinkClassForParameter(QChar letter) const
{
    switch (letter.unicode()) {
    case 'N': return &TRuleObjectValueWordLink::Class;
    case 'O': return &TRuleOperatorWordLink::Class;
    case 'M': return &TRuleModifierWordLink::Class;
    default: return nullptr;
    }
}

// Draws through other links and leaves its own FRect empty, so the sentence as a whole never
// answers the mouse. Its plain words use the base drawing and are not links either.
void TRuleTypeWordLink::DrawWord(QPainter &canvas, QRect &rect)
{
    TRule *rule = GetRule();
    if (rule && rule->GetRuleType())
        DrawTextWithParameters(canvas, rect, rule->GetRuleType()->GetName());
}

QString TRuleObjectValueWordLink::GetText() const
{
    return FRuleHandle->GetRuleObjectValueText();
}

void TRuleObjectValueWordLink::MouseClick(int x, int y)
{
    if (GetDataSource())
        GetDataSource()->DoRuleObjectValueLinkClick(this, x, y);
}

bool TRuleObjectValueWordLink::GetIsValid() const
{
    TRuleWithOperator *rule = WithOperator(GetRule());
    // A rule that has no operator support counts as valid, so its object is not shown in red.
    return !rule || rule->ValidateObjectValue();
}

double TRuleObjectValueWordLink::GetValue() const
{
    TRule *rule = GetRule();
    return rule ? rule->GetObjectValue() : 0.0;
}

void TRuleObjectValueWordLink::SetValue(double value)
{
    if (TRule *rule = GetRule())
        rule->SetObjectValue(value);
}

const TRuleWordLinkClass *TRuleOperatorWordLink::GetLinkClassForParameter(QChar letter) const
{
    return letter == QLatin1Char('V') ? &TRuleOperatorValueWordLink::Class : nullptr;
}

// All plain pieces of an operator share one link, so hovering over one highlights them together
// and a click on any of them is an operator click. NormalText is overwritten before each piece and
// afterwards holds the last one.
void TRuleOperatorWordLink::DrawNormalTextPart(QPainter &canvas, QRect &rect, const QString &text)
{
    auto *words = static_cast<TRuleOperatorNormalTextLink *>(FRuleHandle->GetLink(TRuleOperatorNormalTextLink::Class));
    words->NormalText = text;
    words->DrawWord(canvas, rect);
}

void TRuleOperatorWordLink::DrawWord(QPainter &canvas, QRect &rect)
{
    TRuleWithOperator *rule = WithOperator(GetRule());
    if (rule && rule->GetOperator())
        DrawTextWithParameters(canvas, rect, rule->GetOperator()->GetName());
}

void TRuleOperatorNormalTextLink::MouseClick(int x, int y)
{
    if (GetDataSource())
        GetDataSource()->DoRuleOperatorLinkClick(this, x, y);
}

bool TRuleOperatorNormalTextLink::GetIsValid() const
{
    TRuleWithOperator *rule = WithOperator(GetRule());
    return rule && rule->GetOperator() && rule->GetOperator()->Validate(*rule);
}

// Replaces the test on FRect, which remembers just the last piece drawn. Both edges are excluded:
// left 10 and width 20 match 11 to 29.
bool TRuleOperatorNormalTextLink::IsMyX(int x) const
{
    for (const QRect &r : FRectList)
        if (r.left() < x && x < r.left() + r.width())
            return true;
    return false;
}

void TRuleOperatorNormalTextLink::DrawWord(QPainter &canvas, QRect &rect)
{
    TRuleWordLink::DrawWord(canvas, rect);
    // A blank piece has no word to click, and for an empty one the base draws nothing and FRect
    // would still be that of an earlier piece.
    if (!NormalText.trimmed().isEmpty())
        FRectList.push_back(FRect);
}

// Without this the list would grow at each painting and old positions would go on answering the
// mouse.
void TRuleOperatorNormalTextLink::ClearRects()
{
    TRuleWordLink::ClearRects();
    FRectList.clear();
}

QString TRuleOperatorValueWordLink::GetText() const
{
    TRuleWithOperator *rule = WithOperator(GetRule());
    // Value numbers start at 1 and the rule's indexes at 0, so the link for V2 reads index 1.
    // GetValue and SetValue convert the same way.
    return rule ? rule->GetDisplayValue(GetValueNumber() - 1) : QString();
}

double TRuleOperatorValueWordLink::GetValue() const
{
    TRuleWithOperator *rule = WithOperator(GetRule());
    return rule ? rule->GetValue(GetValueNumber() - 1) : 0.0;
}

void TRuleOperatorValueWordLink::SetValue(double value)
{
    // Without a rule that has an operator the value is dropped silently.
    if (TRuleWithOperator *rule = WithOperator(GetRule()))
        rule->SetValue(GetValueNumber() - 1, value);
}

const TRuleWordLinkClass *TRuleModifierWordLink::GetLinkClassForParameter(QChar letter) const
{
    return letter == QLatin1Char('V') ? &TRuleModifierValueWordLink::Class : nullptr;
}

void TRuleModifierWordLink::DrawNormalTextPart(QPainter &canvas, QRect &rect, const QString &text)
{
    auto *words = static_cast<TRuleModifierNormalTextLink *>(FRuleHandle->GetLink(TRuleModifierNormalTextLink::Class));
    words->NormalText = text;
    words->DrawWord(canvas, rect);
}

void TRuleModifierWordLink::DrawWord(QPainter &canvas, QRect &rect)
{
    // For rules of another type nothing is drawn. Product-group rules do not come here from the
    // template, as SpecifyModifier sends them to the Yes/No word.
    auto *rule = dynamic_cast<TClientHistoryRule *>(GetRule());
    if (rule && rule->GetTimeRangeModifier())
        DrawTextWithParameters(canvas, rect, rule->GetTimeRangeModifier()->GetName());
}

// Drawing and rectangles are inherited from the operator's plain words; the click differs, so that
// the data source knows which part to edit.
void TRuleModifierNormalTextLink::MouseClick(int x, int y)
{
    if (GetDataSource())
        GetDataSource()->DoRuleModifierLinkClick(this, x, y);
}

QString TRuleModifierValueWordLink::GetText() const
{
    TRule *rule = GetRule();
    // Reads through TRule and not the client-history type, because the Yes/No word of
    // product-group rules uses this method too, with index 0.
    return rule ? rule->GetDisplayModifier(GetValueNumber() - 1) : QString();
}

double TRuleModifierValueWordLink::GetValue() const
{
    TRule *rule = GetRule();
    return rule ? rule->GetModifier(GetValueNumber() - 1) : 0.0;
}

void TRuleModifierValueWordLink::SetValue(double value)
{
    if (TRule *rule = GetRule())
        rule->SetModifier(GetValueNumber() - 1, value);
}

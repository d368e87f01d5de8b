/*
 * Checks how a promotion rule is shown as a sentence of plain text and clickable words. The tests
 * build a rule set, wrap it in a data source, take a row's handle and draw it on a paint device
 * that records texts instead of pixels; the recorded words are then compared by text, position,
 * weight and colour. The mouse tests reuse those recorded positions, so a row has to be drawn
 * before its words can be hit. The last test goes through a real tree view and its delegate, where
 * painting the view takes the place of the recorder.
 */
#include "promotions/rules/PromoRuleDataSource.h"
#include "promotions/rules/PromoRuleEngine.h"
#include "promotions/tests/RuleFixture.h"

#include <QFontMetrics>
#include <QImage>
#include <QItemSelectionModel>
#include <QPaintEngine>
#include <QPainter>
#include <QTextItem>
#include <QWidget>
#include <QApplication>
#include <QMouseEvent>
#include <QTreeView>
#include <map>
#include <set>
#include <gtest/gtest.h>

namespace {

// A device that keeps every piece of text drawn on it: where, how and in which colour.
struct TDrawnText {
    QString Text;
    // Origin of the text item as the paint engine receives it, cut to a whole pixel. Text is
    // trimmed but X is not moved for that.
    int X;
    // The tests take bold as the mark of a link word; plain template text is drawn in the normal
    // weight.
    bool Bold;
    QColor Color;
};

class TTextRecorder : public QPaintDevice {
public:
    std::vector<TDrawnText> Drawn;
    QPaintEngine *paintEngine() const override { return &FEngine; }

protected:
    // Bold and plain widths are measured in the tests without this device, so the metrics here
    // only have to be plausible: a 1000 x 40 surface at 96 dpi.
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth: return 1000;
        case PdmHeight: return 40;
        case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return 96;
        case PdmDepth: return 32;
        // Qt divides this metric by devicePixelRatioFScale() to get the ratio, so returning the
        // scale itself yields 1.0. The default of 1 would give a ratio close to zero.
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        default: return 1;
        }
    }

private:
    class Engine : public QPaintEngine {
    public:
        explicit Engine(TTextRecorder *owner) : FOwner(owner) {}
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        // QPainter hands over state changes before it draws, and only the parts flagged as dirty
        // are valid. The pen colour is therefore copied when flagged and kept in FPen for the
        // texts that follow.
        void updateState(const QPaintEngineState &state) override
        {
            if (state.state() & DirtyPen)
                FPen = state.pen().color();
        }
        // Only text is of interest, so pixmaps, polygons and points are swallowed.
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
        void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
        void drawPoints(const QPointF *, int) override {}
        void drawTextItem(const QPointF &p, const QTextItem &item) override
        {
            // Items made of blanks alone are left out, so the indexes in Drawn count visible
            // words. The room such blanks take still shows in the X of the next word.
            if (!item.text().trimmed().isEmpty())
                FOwner->Drawn.push_back({item.text().trimmed(), int(p.x()), item.font().bold(), FPen});
        }
        Type type() const override { return User; }

    private:
        TTextRecorder *FOwner;
        QColor FPen;
    };
    // Mutable because paintEngine() is const but has to return a pointer to a changeable engine.
    // The engine keeps a pointer back to this recorder and writes into its Drawn.
    mutable Engine FEngine{this};
};

// The two hot colours are expected only for the link under the mouse, and only while the source is
// editable.
const QColor Green(0, 128, 0), Red(255, 0, 0), Blue(0, 0, 255), HotGreen(0, 255, 128), HotBlue(0, 128, 255);

void WriteSentenceTypes(const QString &folder)
{
    // In these templates %N becomes the object, %O the operator with its values and %M the
    // modifier. Type 4 with operator "is more than" reads: amount of, object, is more than, value.
    MakeTable(folder, "RULETYPES", {{"TYPEID", ftInteger}, {"NAME", ftString, 60}},
              {{10, "rule set"}, {4, "amount of %N %O"}, {5, "group %N %O, subgroups: %M"},
               {21, "%N given %O in the last %M"}});
}

struct TSentences : ::testing::Test, TRuleFixtureOf<TPromoRuleEngine> {
    TSentences() : TRuleFixtureOf(WriteSentenceTypes) {}

    QFont Font = [] {
        QFont font(QStringLiteral("DejaVu Sans"));
        // A size in pixels does not depend on the device's dpi, so QFontMetrics made without a
        // device give the same widths as drawing on the recorder.
        font.setPixelSize(13);
        return font;
    }();

    // Draws the row of `handle` on a recorder, from x = 10.
    std::vector<TDrawnText> Draw(TLineRuleHandle *handle, TRuleTreeNode node = {})
    {
        // The painter is declared after the device and so is destroyed first, which ends painting
        // while the device still exists.
        TTextRecorder device;
        QPainter painter(&device);
        painter.setFont(Font);
        // EXPECT and not ASSERT, because ASSERT macros need a function returning void. The left
        // edge 10 is where the expected positions in the tests start.
        EXPECT_TRUE(handle->DrawTreeListNode(node, painter, QRect(10, 0, 900, 20)));
        return device.Drawn;
    }
    static QStringList Texts(const std::vector<TDrawnText> &drawn)
    {
        QStringList texts;
        for (const TDrawnText &d : drawn)
            texts << d.Text;
        return texts;
    }
};

// Templates with parameters, literal percent signs and letters that name nothing.
TEST_F(TSentences, TemplatesDrawPlainTextAndOneLinkPerParameter)
{
    TRuleSet *set = NewSet();
    auto *rule = NewRule<TRuleWithOperator>(4, 100, otGreaterThan, {2});
    AddLine(set, otAnd, rule);
    // Taken from the rule itself, so the cases test the splitting of the template and not how
    // objects and values are formatted.
    const QString object = rule->GetObjectDisplayText(), value = rule->GetDisplayValue(0);
    TPromoRuleDataSource source(set);
    TLineRuleHandle *handle = source.RootRuleHandle()->GetChild(0);

    struct Case {
        const char *Template;
        QStringList Drawn;   // "*" marks a link word
    };
    // In "%%N costs" the first percent sign is literal and "%N" still names the object. Small
    // letters work like capitals, "%Q" names nothing and stays as typed, and a lone percent sign
    // at the very end is not drawn. One %O gives two links here, the operator's words and its
    // value.
    const std::vector<Case> cases = {
        {"amount of %N %O", {"amount of", "*" + object, "*is more than", "*" + value}},
        {"%n and %o", {"*" + object, "and", "*is more than", "*" + value}},
        {"%%N costs", {"%", "*" + object, "costs"}},
        {"pay %Q now %N", {"pay %Q now", "*" + object}},
        {"%N at last %", {"*" + object, "at last"}},
        {"%N%", {"*" + object}},
        {"100%% sure", {"100%% sure"}},   // the second "%" stays open and takes the blank
    };
    for (const Case &c : cases) {
        rule->GetRuleType()->SetName(QString::fromUtf8(c.Template));
        // One handle serves all the cases, so its links from the previous template have to be
        // dropped before the row is drawn with the new one.
        handle->ResetLinks();
        QStringList drawn;
        // Bold turns into a leading "*", so a single list comparison covers the order of the
        // words, their text and whether each is a link.
        for (const TDrawnText &d : Draw(handle))
            drawn << (d.Bold ? "*" : "") + d.Text;
        EXPECT_EQ(drawn, c.Drawn) << c.Template;
    }
}

// Every word kind is one link of the line; the operator's plain words answer as one link with a
// rectangle per piece; words are drawn where the font puts them and are hit there.
TEST_F(TSentences, LinksKeepTheRectanglesTheirWordsWereDrawnIn)
{
    TRuleSet *set = NewSet();
    auto *between = NewRule<TRuleWithOperator>(4, 100, otBetween, {2, 5});
    // This line only fills the first place: the first line of a set shows no logical operator, and
    // the tested row needs its "or".
    AddLine(set, otAnd, NewRule(4, 7, otEqualTo, {1}));
    AddLine(set, otOr, between);
    TPromoRuleDataSource source(set);
    TLineRuleHandle *handle = source.RootRuleHandle()->GetChild(1);
    // Drawing is also what gives the links their rectangles; the hit tests below depend on it.
    const std::vector<TDrawnText> drawn = Draw(handle);

    // The x of each word from the font: each text moves on by its width and one blank.
    QFont bold = Font;
    bold.setBold(true);
    const QFontMetrics plain(Font), link(bold);
    const QStringList expected = {"or", "amount of", between->GetObjectDisplayText(), "is between",
                                  between->GetDisplayValue(0), "and", between->GetDisplayValue(1)};
    ASSERT_EQ(Texts(drawn), expected);
    // Each text moves the left edge by its width and one blank unless it ends with one; a link's
    // blanks around its word are drawn with the link's font.
    const auto B = [&](const QString &t) { return link.horizontalAdvance(t); };
    const auto P = [&](const QString &t) { return plain.horizontalAdvance(t); };
    const int sp = B(" ");
    // Starts at 10, the left edge of the rectangle used by Draw. Each further entry adds the
    // advance of the text before it.
    std::vector<int> xs = {10};
    xs.push_back(xs.back() + B("or") + sp);                                  // "amount of "
    xs.push_back(xs.back() + P("amount of "));                               // the product
    // The blank between %N and %O is a plain piece of its own. The recorder drops it, so it
    // appears only here as P(" ") and not in the list of drawn texts.
    xs.push_back(xs.back() + B(expected[2]) + sp + P(" "));                  // "is between "
    xs.push_back(xs.back() + B("is between") + 2 * sp);                      // value 1
    xs.push_back(xs.back() + B(expected[4]) + sp + sp);                      // " and "
    xs.push_back(xs.back() + B("and") + 2 * sp);                             // value 2
    for (size_t i = 0; i < drawn.size(); ++i)
        EXPECT_EQ(drawn[i].X, xs[i]) << drawn[i].Text.toStdString();

    // One link per kind.
    std::set<const TRuleWordLinkClass *> kinds;
    // A kind is identified by the address of its class object. insert() reports false for an
    // address already in the set, so a second link of the same kind fails here.
    for (int i = 0; i < handle->Links().Count(); ++i)
        EXPECT_TRUE(kinds.insert(&handle->Links().Items(i)->LinkClass()).second);
    auto *words = static_cast<TRuleOperatorNormalTextLink *>(handle->GetLink(TRuleOperatorNormalTextLink::Class));
    // The template of "is between" is cut by its first value into "is between" and "and": two
    // rectangles, one link.
    EXPECT_EQ(words->Rects().size(), 2u);

    // The middle of each word hits its link; plain text and the gaps hit none.
    const QStringList hitKinds = {"logic", "", "object", "operator", "value1", "operator", "value2"};
    const std::map<QString, const TRuleWordLinkClass *> classes = {
        {"logic", &TLogicalOperatorWordLink::Class}, {"object", &TRuleObjectValueWordLink::Class},
        {"operator", &TRuleOperatorNormalTextLink::Class}, {"value1", &TRuleValue1WordLink::Class},
        {"value2", &TRuleValue2WordLink::Class}};
    for (size_t i = 0; i < drawn.size(); ++i) {
        // Links are drawn bold and therefore wider, so the middle of a word has to be measured
        // with the font it was drawn in.
        const QFontMetrics &m = drawn[i].Bold ? link : plain;
        TRuleWordLink *hit = handle->Links().FinByX(xs[i] + m.horizontalAdvance(drawn[i].Text) / 2);
        // A missing hit is compared as a null pointer instead of being dereferenced, so one
        // failure does not stop the checks of the remaining words.
        if (hitKinds[int(i)].isEmpty())
            EXPECT_EQ(hit, nullptr) << drawn[i].Text.toStdString();
        else
            EXPECT_EQ(hit ? &hit->LinkClass() : nullptr, classes.at(hitKinds[int(i)])) << drawn[i].Text.toStdString();
    }
    // Two pixels past "is between" lies the blank before the first value, which belongs to neither
    // link.
    EXPECT_EQ(handle->Links().FinByX(xs[3] + link.horizontalAdvance("is between") + 2), nullptr);

    // Values write through their links to the rule.
    handle->GetLink(TRuleValue2WordLink::Class)->SetValue(9);
    EXPECT_EQ(between->GetValue(1), 9.0);
    handle->GetLink(TRuleObjectValueWordLink::Class)->SetValue(200);
    EXPECT_EQ(between->GetObjectValue(), 200.0);
}

// Colours: no operator chosen is red; values blue, other links green; modifiers of group and
// client-history rules.
TEST_F(TSentences, WordsAreColouredByKindAndValidity)
{
    TRuleSet *set = NewSet();
    // Made without an operator: the sentence then ends in "..." and shows no value, which gives
    // the three texts expected below.
    auto *open = NewRule<TRuleWithOperator>(4, 100);
    auto *group = NewRule<TRuleWithOperator>(5, 12, otGreaterThan, {1});
    auto *history = NewRule<TClientHistoryRule>(21, 0, otLowerThan, {1});
    history->SetTimeRangeModifier(static_cast<TRuleModifier *>(Engine->Modifiers().FindOperator(otTimeRangeModifierWeeks)));
    history->SetModifier(1, 3);
    // The row is expected to end in "3" and "weeks" with a single rectangle, so the trailing %V2
    // must add neither visible text nor another piece.
    Engine->Modifiers().FindOperator(otTimeRangeModifierWeeks)->SetName(QStringLiteral("%V1 weeks%V2"));
    // The list type is spelled out because the pointers have different types and no common one
    // would be deduced.
    for (TRule *rule : std::initializer_list<TRule *>{open, group, history})
        AddLine(set, otAnd, rule);
    TPromoRuleDataSource source(set);
    auto line = [&](int i) { return source.RootRuleHandle()->GetChild(i); };

    const std::vector<TDrawnText> first = Draw(line(0));
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[1].Color, Green);   // the product
    EXPECT_EQ(first[2].Text, "...");
    EXPECT_EQ(first[2].Color, Red);
    open->SetOperator(Op(otGreaterThan));
    // The row was drawn before the operator was chosen, so its links are reset to be built again.
    // The words are then 0 plain text, 1 product, 2 operator, 3 value.
    line(0)->ResetLinks();
    const std::vector<TDrawnText> chosen = Draw(line(0));
    EXPECT_EQ(chosen[2].Color, Green);
    EXPECT_EQ(chosen[3].Color, Blue);
    EXPECT_FALSE(chosen[0].Bold);

    const std::vector<TDrawnText> groupRow = Draw(line(1));
    ASSERT_FALSE(groupRow.empty());
    EXPECT_EQ(groupRow.back().Text, "Yes");   // subgroups included from the start
    EXPECT_EQ(groupRow.back().Color, Blue);
    EXPECT_EQ(&line(1)->Links().FinByX(groupRow.back().X + 1)->LinkClass(), &TRuleModifierBooleanValueWordLink::Class);

    const QStringList historyRow = Texts(Draw(line(2)));
    EXPECT_EQ(historyRow.mid(historyRow.size() - 3), (QStringList{"in the last", "3", "weeks"}));
    EXPECT_NE(line(2)->Links().Count(), 0);
    // The cast holds only as long as the modifier's text link derives from the operator's text
    // link.
    EXPECT_EQ(static_cast<TRuleOperatorNormalTextLink *>(line(2)->GetLink(TRuleModifierNormalTextLink::Class))->Rects().size(), 1u);
}

// The logical operator word: none on the first line of a set, also once the first is deleted; a
// nested set's line shows "(" or "(...)".
TEST_F(TSentences, TheFirstLineOfASetShowsNoLogicalOperator)
{
    TRuleSet *set = NewSet();
    TRuleSetRule *nested = NewNested();
    AddLine(nested->GetRuleSet(), otOr, NewRule(4, 1, otEqualTo, {1}));
    AddLine(nested->GetRuleSet(), otOr, NewRule(4, 2, otEqualTo, {1}));
    // The first line carries an "or" like the others; it is the drawing that leaves it out.
    AddLine(set, otOr, NewRule(4, 100, otEqualTo, {1}));
    AddLine(set, otOr, nested);
    AddLine(set, otAnd, NewRule(4, 300, otEqualTo, {1}));
    TPromoRuleDataSource source(set);
    QItemSelectionModel selection(&source);
    // Delete() below takes no line but works on the focused one, so the source is given a
    // selection model before SetFocus is used.
    source.SetSelectionModel(&selection);
    TRootRuleHandle *root = source.RootRuleHandle();
    TLineRuleHandle *inner = root->GetChild(1);

    EXPECT_EQ(Texts(Draw(root->GetChild(0))).first(), "amount of");
    // The braces fill the node: with the second flag set, the first one switches between "(...)"
    // and "(".
    EXPECT_EQ(Texts(Draw(inner, {false, true})), (QStringList{"or", "(...)"}));
    EXPECT_EQ(Texts(Draw(inner, {true, true})), (QStringList{"or", "("}));
    EXPECT_EQ(Texts(Draw(inner->GetChild(0))).first(), "amount of");
    EXPECT_EQ(Texts(Draw(inner->GetChild(1))).first(), "or");
    EXPECT_EQ(Texts(Draw(root->GetChild(2))).first(), "and");

    // After both deletions the root holds the nested set and the line of 300, and the nested set
    // holds only the line of 2. Both new first lines lose their "or", while the line of 300 moves
    // up to second place and keeps its "and". The handle in inner must survive the removal of its
    // neighbour.
    source.SetFocus(root->GetChild(0));
    source.Delete();
    source.SetFocus(inner->GetChild(0));
    source.Delete();
    EXPECT_EQ(Texts(Draw(root->GetChild(0), {true, true})), (QStringList{"("}));
    EXPECT_EQ(Texts(Draw(inner->GetChild(0))).first(), "amount of");
    EXPECT_EQ(Texts(Draw(root->GetChild(1))).first(), "and");
}

// Hovering makes a link hot only while editable; clicks raise their kind's event only then; the
// cursor follows the links either way.
TEST_F(TSentences, HoverAndClicksFollowTheEditMode)
{
    TRuleSet *set = NewSet();
    AddLine(set, otAnd, NewRule(4, 100, otEqualTo, {1}));
    AddLine(set, otOr, NewRule(4, 200, otBetween, {1, 4}));
    TPromoRuleDataSource source(set);
    QStringList events;
    // Returns a handler that notes its name. events is captured by reference, but name by value,
    // since the parameter is gone once log returns.
    const auto log = [&](const char *name) {
        return [&events, name](TRuleWordLink *, int, int) { events << QString::fromUtf8(name); };
    };
    source.OnRuleLogicalOperatorLinkClick = log("logic");
    source.OnRuleOperatorLinkClick = log("operator");
    source.OnRuleValueLinkClick = log("value");
    source.OnRuleObjectValueLinkClick = log("object");
    source.OnRuleModifierLinkClick = log("modifier");
    TLineRuleHandle *row = source.RootRuleHandle()->GetChild(1);
    const std::vector<TDrawnText> drawn = Draw(row);
    ASSERT_EQ(drawn.size(), 7u);
    // Never shown; it is only there to receive the cursor shape.
    QWidget view;

    // Both modes use the same row and the words recorded once above, so only the edit mode differs
    // between the passes.
    for (bool editable : {false, true}) {
        SCOPED_TRACE(editable);
        events.clear();
        source.SetEditable(editable);
        for (const TDrawnText &word : drawn) {
            // Each press follows a move to the same point, as with a real mouse. The loop ends
            // over the second value, which the checks after it rely on.
            row->TreeListMouseMove(&view, {}, word.X + 2, 5);
            row->TreeListMouseDown(&view, {}, word.X + 2, 5);
        }
        EXPECT_EQ(source.RootRuleHandle()->ActiveRuleHandle(), row);
        EXPECT_EQ(view.cursor().shape(), Qt::PointingHandCursor);   // over the last value
        const std::vector<TDrawnText> hovered = Draw(row);
        EXPECT_EQ(hovered.back().Color, editable ? HotBlue : Blue);
        EXPECT_EQ(hovered[3].Color, Green);   // not under the mouse
        row->TreeListMouseMove(&view, {}, drawn[3].X + 2, 5);
        EXPECT_EQ(Draw(row)[5].Color, editable ? HotGreen : Green);   // "and" belongs to "is between"
        row->TreeListMouseMove(&view, {}, drawn[1].X + 2, 5);   // plain text
        EXPECT_EQ(row->OwnActiveLink(), nullptr);
        EXPECT_EQ(view.cursor().shape(), Qt::ArrowCursor);
        // Seven presses give six events: "amount of" is plain text, and "is between" and "and"
        // each report the operator. No modifier event is expected, as this template has no %M.
        EXPECT_EQ(events, editable ? QStringList({"logic", "object", "operator", "value", "operator", "value"})
                                   : QStringList());
    }
}

// In a tree view the delegate paints each row through its handle, and the view's mouse reaches
// the words.
TEST_F(TSentences, ATreeViewPaintsAndClicksThroughTheHandles)
{
    TRuleSet *set = NewSet();
    TRuleSetRule *nested = NewNested();
    AddLine(nested->GetRuleSet(), otAnd, NewRule(4, 1, otEqualTo, {1}));
    AddLine(set, otAnd, NewRule(4, 100, otEqualTo, {3}));
    AddLine(set, otOr, nested);
    TPromoRuleDataSource source(set);
    source.SetEditable(true);
    QStringList events;
    source.OnRuleValueLinkClick = [&](TRuleWordLink *link, int, int) { events << link->GetText(); };
    QTreeView view;
    view.setModel(&source);
    // setItemDelegate() does not take ownership; the view frees the delegate as its parent.
    auto *delegate = new TRuleSentenceDelegate(&view, &source);
    view.setItemDelegate(delegate);
    view.resize(600, 200);
    // Without this the nested set's line would stay closed and its inner row would not be painted.
    view.expandAll();
    view.show();
    // Paints at once, whereas show() leaves painting to the event loop. The links need this paint
    // to get their rectangles.
    view.grab();

    TLineRuleHandle *first = source.RootRuleHandle()->GetChild(0);
    TRuleWordLink *value = first->GetLink(TRuleValue1WordLink::Class);
    ASSERT_FALSE(value->Rect().isEmpty());
    const QPoint at = value->Rect().center();
    // Sent straight to the viewport, so the test depends neither on the real pointer nor on mouse
    // tracking.
    QMouseEvent move(QEvent::MouseMove, at, view.viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton, {});
    QApplication::sendEvent(view.viewport(), &move);
    EXPECT_EQ(source.RootRuleHandle()->ActiveRuleHandle(), first);
    EXPECT_EQ(first->GetActiveLink(), value);
    EXPECT_EQ(view.viewport()->cursor().shape(), Qt::PointingHandCursor);
    QMouseEvent press(QEvent::MouseButtonPress, at, view.viewport()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(view.viewport(), &press);
    EXPECT_EQ(events, QStringList{value->GetText()});
    // The inner line was drawn too, below its expanded set line.
    EXPECT_FALSE(source.RootRuleHandle()->GetChild(1)->GetChild(0)->GetLink(TRuleObjectValueWordLink::Class)->Rect().isEmpty());
    // Leaving the viewport has to clear the active row, or its link would stay hot with no mouse
    // over it.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(view.viewport(), &leave);
    EXPECT_EQ(source.RootRuleHandle()->ActiveRuleHandle(), nullptr);
}

} // namespace

#pragma once
#include <QColor>
#include <QRect>
#include <QString>
#include <memory>
#include <vector>

class QPainter;
class QWidget;
class TLineRuleHandle;
class TPromoRuleDataSource;
class TRootRuleHandle;
class TRule;
class TRuleEngine;
class TRuleSet;
class TRuleSetLine;
class TRuleType;
class TRuleWordLink;

// What a row is drawn on: whether its node is expanded and has children.
struct TRuleTreeNode {
    bool Expanded = false;
    bool HasChildren = false;
};

// A kind of word link: how it is made, and how a template parameter of it is completed. A line
// holds at most one link of each kind.
struct TRuleWordLinkClass {
    TRuleWordLink *(*Create)(TLineRuleHandle *handle) = nullptr;
    // Characters of a parameter after the "%".
    int ParamLength = 1;
    // The final kind for a complete parameter, or none: the parameter is then plain text.
    const TRuleWordLinkClass *(*SpecifyParamClass)(const TRuleWordLinkClass &self, const QString &param,
                                                    const TRule *rule) = nullptr;
};

// The handles of a rule set's rows: an invisible root over one line handle per line, nested sets'
// lines as children of their line.
class TRuleHandle {
public:
    TRuleHandle() = default;
    virtual ~TRuleHandle();
    TRuleHandle(const TRuleHandle &) = delete;
    TRuleHandle &operator=(const TRuleHandle &) = delete;

    virtual QString GetLogicalOperatorText() const { return {}; }
    virtual QString GetRuleObjectValueText() const { return {}; }
    virtual QString GetDisplayText() const { return {}; }
    // Paints the row's sentence into `rect`; false leaves the cell to the default painting.
    virtual bool DrawTreeListNode(const TRuleTreeNode &node, QPainter &canvas, QRect rect);
    // `treeList` is the widget whose cursor follows the links.
    virtual void TreeListMouseMove(QWidget *treeList, Qt::KeyboardModifiers shift, int x, int y);
    virtual void TreeListMouseDown(QWidget *treeList, Qt::KeyboardModifiers shift, int x, int y);
    // The handle showing the line, depth first, or none.
    virtual TLineRuleHandle *FindHandleByRuleSetLine(const TRuleSetLine *line);
    virtual TRootRuleHandle *GetRootRuleHandle() = 0;

    int GetChildCount() const { return FChildList ? int(FChildList->size()) : 0; }
    TLineRuleHandle *GetChild(int index) const { return FChildList->at(size_t(index)).get(); }
    int IndexOfChild(const TLineRuleHandle *child) const;
    // A line handle for each line of the set, in order, under this handle.
    void LoadRuleSet(TRuleSet *ruleSet);
    // Takes the child out; the caller frees it.
    std::unique_ptr<TLineRuleHandle> ExtractChild(TLineRuleHandle *child);
    void ClearChildren() { FChildList.reset(); }

protected:
    friend class TLineRuleHandle;
    void PrepareChildList();

    std::unique_ptr<std::vector<std::unique_ptr<TLineRuleHandle>>> FChildList;
};

class TRootRuleHandle : public TRuleHandle {
public:
    explicit TRootRuleHandle(TRuleSet *ruleSet);
    // The lines go while the root is whole.
    ~TRootRuleHandle() override { ClearChildren(); }
    TRootRuleHandle *GetRootRuleHandle() override { return this; }

    TRuleSet *RuleSet() const { return FRuleSet; }
    void SetRuleSet(TRuleSet *ruleSet) { FRuleSet = ruleSet; }
    TPromoRuleDataSource *DataSource() const { return FDataSource; }
    void SetDataSource(TPromoRuleDataSource *source) { FDataSource = source; }
    TLineRuleHandle *ActiveRuleHandle() const { return FActiveRuleHandle; }
    // Clearing (or leaving) an active handle repaints its row first.
    void SetActiveRuleHandle(TLineRuleHandle *value);

private:
    friend class TLineRuleHandle;
    TRuleSet *FRuleSet;
    TPromoRuleDataSource *FDataSource = nullptr;
    TLineRuleHandle *FActiveRuleHandle = nullptr;
};

// The links of one line, in creation order; owning.
class TRuleWordLinkList {
public:
    int Count() const { return int(FItems.size()); }
    TRuleWordLink *Items(int index) const { return FItems.at(size_t(index)).get(); }
    void Add(std::unique_ptr<TRuleWordLink> link) { FItems.push_back(std::move(link)); }
    void Clear() { FItems.clear(); }
    // The first link whose word lies across x.
    TRuleWordLink *FinByX(int x) const;

private:
    std::vector<std::unique_ptr<TRuleWordLink>> FItems;
};

class TLineRuleHandle : public TRuleHandle {
public:
    TLineRuleHandle(TRootRuleHandle *rootRuleHandle, TRuleHandle *parent);
    ~TLineRuleHandle() override;

    QString GetLogicalOperatorText() const override;
    QString GetRuleObjectValueText() const override;
    QString GetDisplayText() const override;
    bool DrawTreeListNode(const TRuleTreeNode &node, QPainter &canvas, QRect rect) override;
    void TreeListMouseMove(QWidget *treeList, Qt::KeyboardModifiers shift, int x, int y) override;
    void TreeListMouseDown(QWidget *treeList, Qt::KeyboardModifiers shift, int x, int y) override;
    TLineRuleHandle *FindHandleByRuleSetLine(const TRuleSetLine *line) override;
    TRootRuleHandle *GetRootRuleHandle() override { return FRootRuleHandle; }

    TRuleSetLine *RuleSetLine() const { return FRuleSetLine; }
    TRuleHandle *Parent() const { return FParent; }
    // Shows the line; a nested set's lines become the children.
    void LoadRuleLine(TRuleSetLine *line);
    // A new rule of the type, entered in the engine, becomes the line's rule (type required).
    void SetRuleType(TRuleType *ruleType);
    // The line's link of exactly that kind, made on first use.
    TRuleWordLink *GetLink(const TRuleWordLinkClass &linkClass);
    TRuleWordLinkList &Links() { return FRuleWordLinkList; }
    // Frees every link; the next drawing makes them again.
    void ResetLinks();
    void Repaint();
    TLineRuleHandle *GetActiveRuleHandle() const { return FRootRuleHandle->FActiveRuleHandle; }
    void SetActiveRuleHandle(TLineRuleHandle *value) { FRootRuleHandle->SetActiveRuleHandle(value); }
    // The active handle's link under the mouse.
    TRuleWordLink *GetActiveLink() const;
    TRuleWordLink *OwnActiveLink() const { return FActiveLink; }
    TRuleEngine *GetRuleEngine() const;

private:
    TRuleSetLine *FRuleSetLine = nullptr;
    TRuleType *FRuleType = nullptr;
    TRuleHandle *FParent;
    TRuleWordLinkList FRuleWordLinkList;
    TRuleWordLink *FActiveLink = nullptr;
    TRootRuleHandle *FRootRuleHandle;
    bool FDrawn = false;   // repaints only a row that was drawn
};

// One clickable word kind of a line, with the rectangle its word was last drawn in.
class TRuleWordLink {
public:
    explicit TRuleWordLink(TLineRuleHandle *handle) : FRuleHandle(handle) {}
    virtual ~TRuleWordLink() = default;
    TRuleWordLink(const TRuleWordLink &) = delete;
    TRuleWordLink &operator=(const TRuleWordLink &) = delete;

    virtual const TRuleWordLinkClass &LinkClass() const = 0;
    virtual QString GetText() const { return {}; }
    virtual void MouseClick(int x, int y) { (void)x; (void)y; }
    // The kind a parameter letter stands for in the template this link draws.
    virtual const TRuleWordLinkClass *GetLinkClassForParameter(QChar letter) const { (void)letter; return nullptr; }
    virtual void DrawNormalTextPart(QPainter &canvas, QRect &rect, const QString &text);
    virtual bool GetIsValid() const { return true; }
    virtual bool IsMyX(int x) const { return FRect.left() < x && x < FRect.left() + FRect.width(); }
    virtual QColor GetLinkTextColor() const;
    virtual double GetValue() const { return 0.0; }
    virtual void SetValue(double value) { (void)value; }
    virtual void DrawWord(QPainter &canvas, QRect &rect);
    // Forgets where it was drawn.
    virtual void ClearRects() { FRect = QRect(); }

    TLineRuleHandle *Handle() const { return FRuleHandle; }
    QRect Rect() const { return FRect; }
    TRule *GetRule() const;
    TRuleSetLine *GetRulSetLine() const;
    TPromoRuleDataSource *GetDataSource() const;
    // Under the mouse on the active row, and the data source editable.
    bool GetHot() const;

    // Made through the kind: appended to the handle's links.
    template <class L>
    static TRuleWordLink *CreateLink(TLineRuleHandle *handle)
    {
        auto link = std::make_unique<L>(handle);
        TRuleWordLink *raw = link.get();
        handle->Links().Add(std::move(link));
        return raw;
    }
    // The kind itself when the parameter is complete.
    static const TRuleWordLinkClass *SpecifyByLength(const TRuleWordLinkClass &self, const QString &param, const TRule *)
    {
        return param.size() == self.ParamLength ? &self : nullptr;
    }

protected:
    void SetFont(QPainter &canvas, bool link) const;
    // Draws at the left edge and moves it past the text and one blank.
    static void DoDrawText(QPainter &canvas, QRect &rect, const QString &text);
    void DrawLink(QPainter &canvas, QRect &rect, const QString &text);
    void DrawNormalText(QPainter &canvas, QRect &rect, const QString &text) const;
    void DrawUnderline(QPainter &canvas) const;
    void DrawTextWithParameters(QPainter &canvas, QRect &rect, const QString &text);

    TLineRuleHandle *FRuleHandle;
    QRect FRect;
};

class TRuleValueWordLink : public TRuleWordLink {
public:
    using TRuleWordLink::TRuleWordLink;
    // n addresses the rule's value or modifier n - 1.
    virtual int GetValueNumber() const { return 0; }
    QColor GetLinkTextColor() const override;
    void MouseClick(int x, int y) override;
};

#define TALLRIC_WORD_LINK_CLASS                                               \
public:                                                                       \
    static const TRuleWordLinkClass Class;                                    \
    const TRuleWordLinkClass &LinkClass() const override { return Class; }

class TLogicalOperatorWordLink : public TRuleWordLink {
    TALLRIC_WORD_LINK_CLASS
    using TRuleWordLink::TRuleWordLink;
    QString GetText() const override;
    void MouseClick(int x, int y) override;
};

// The whole sentence: draws the rule type's template.
class TRuleTypeWordLink : public TRuleWordLink {
    TALLRIC_WORD_LINK_CLASS
    using TRuleWordLink::TRuleWordLink;
    const TRuleWordLinkClass *GetLinkClassForParameter(QChar letter) const override;
    void DrawWord(QPainter &canvas, QRect &rect) override;
};

class TRuleObjectValueWordLink : public TRuleWordLink {
    TALLRIC_WORD_LINK_CLASS
    using TRuleWordLink::TRuleWordLink;
    QString GetText() const override;
    void MouseClick(int x, int y) override;
    bool GetIsValid() const override;
    double GetValue() const override;
    void SetValue(double value) override;
};

// "%O": draws the operator's template.
class TRuleOperatorWordLink : public TRuleWordLink {
    TALLRIC_WORD_LINK_CLASS
    using TRuleWordLink::TRuleWordLink;
    const TRuleWordLinkClass *GetLinkClassForParameter(QChar letter) const override;
    void DrawNormalTextPart(QPainter &canvas, QRect &rect, const QString &text) override;
    void DrawWord(QPainter &canvas, QRect &rect) override;
};

// The plain words of the operator's template: one link over every piece drawn.
class TRuleOperatorNormalTextLink : public TRuleWordLink {
    TALLRIC_WORD_LINK_CLASS
    using TRuleWordLink::TRuleWordLink;
    QString GetText() const override { return NormalText; }
    void MouseClick(int x, int y) override;
    bool GetIsValid() const override;
    bool IsMyX(int x) const override;
    void DrawWord(QPainter &canvas, QRect &rect) override;
    void ClearRects() override;
    const std::vector<QRect> &Rects() const { return FRectList; }

    QString NormalText;

protected:
    std::vector<QRect> FRectList;
};

// "%V" and a digit of an operator template.
class TRuleOperatorValueWordLink : public TRuleValueWordLink {
    TALLRIC_WORD_LINK_CLASS
    using TRuleValueWordLink::TRuleValueWordLink;
    QString GetText() const override;
    double GetValue() const override;
    void SetValue(double value) override;
};

#define TALLRIC_VALUE_WORD_LINK(Name, Base, Number)                \
    class Name : public Base {                                     \
        TALLRIC_WORD_LINK_CLASS                                    \
        using Base::Base;                                          \
        int GetValueNumber() const override { return Number; }     \
    };
TALLRIC_VALUE_WORD_LINK(TRuleValue1WordLink, TRuleOperatorValueWordLink, 1)
TALLRIC_VALUE_WORD_LINK(TRuleValue2WordLink, TRuleOperatorValueWordLink, 2)
TALLRIC_VALUE_WORD_LINK(TRuleValue3WordLink, TRuleOperatorValueWordLink, 3)

// "%M": draws the time-range modifier's template, for client-history rules.
class TRuleModifierWordLink : public TRuleWordLink {
    TALLRIC_WORD_LINK_CLASS
    using TRuleWordLink::TRuleWordLink;
    const TRuleWordLinkClass *GetLinkClassForParameter(QChar letter) const override;
    void DrawNormalTextPart(QPainter &canvas, QRect &rect, const QString &text) override;
    void DrawWord(QPainter &canvas, QRect &rect) override;
};

class TRuleModifierNormalTextLink : public TRuleOperatorNormalTextLink {
    TALLRIC_WORD_LINK_CLASS
    using TRuleOperatorNormalTextLink::TRuleOperatorNormalTextLink;
    void MouseClick(int x, int y) override;
};

// "%V" and a digit of a modifier template.
class TRuleModifierValueWordLink : public TRuleValueWordLink {
    TALLRIC_WORD_LINK_CLASS
    using TRuleValueWordLink::TRuleValueWordLink;
    QString GetText() const override;
    double GetValue() const override;
    void SetValue(double value) override;
};

TALLRIC_VALUE_WORD_LINK(TRuleModifierBooleanValueWordLink, TRuleModifierValueWordLink, 1)
TALLRIC_VALUE_WORD_LINK(TRuleModifier1WordLink, TRuleModifierValueWordLink, 2)
TALLRIC_VALUE_WORD_LINK(TRuleModifier2WordLink, TRuleModifierValueWordLink, 3)
#undef TALLRIC_VALUE_WORD_LINK

// The colours of the sentences: plain text, and links valid or not, plain or values, hot or not.
namespace RuleWordColors {
QColor PlainText();
QColor Link(bool valid, bool value, bool hot);
} // namespace RuleWordColors

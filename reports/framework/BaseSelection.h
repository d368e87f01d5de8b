#pragma once
#include <QPointer>
#include <QWidget>
#include <functional>
#include <typeinfo>
#include <vector>

class QStackedWidget;
class TBaseReport;

// The base of the selection forms on which the user sets a report up. A form is embedded in the
// selection panel of the page that runs reports, not a window of its own, and is translated when
// it is made. Reports of one kind share their kind's form; the one being opened is ActiveReport.
class TBaseSelection : public QWidget {
public:
    explicit TBaseSelection(QWidget *owner);

    // Whether the page's Seek command applies to the form.
    virtual bool GetSeekEnable() { return false; }
    bool SeekEnable() { return GetSeekEnable(); }
    // The page opened its view.
    virtual void Start() {}
    // The page's Seek command.
    virtual void Seek() {}
    // The skin changed; forms adapt their colours.
    virtual void UpdatePaintStyles(const QString &skinName) {}

    // The report that uses the form now (set by the report's Open, cleared when it is freed).
    TBaseReport *ActiveReport = nullptr;
};

// The selection forms of one panel: one form per form class, made on first demand, shown one at a
// time in a stack inside the panel.
class TSelections {
public:
    // The stack is put into `owner`'s layout (one is made when the panel has none).
    explicit TSelections(QWidget *owner);
    ~TSelections();
    TSelections(const TSelections &) = delete;
    TSelections &operator=(const TSelections &) = delete;

    // The form of exactly that class, made with the stack as its owner on first demand.
    template <class T>
    T *GetUI()
    {
        return static_cast<T *>(GetUI(typeid(T), [](QWidget *owner) -> TBaseSelection * { return new T(owner); }));
    }
    TBaseSelection *GetUI(const std::type_info &formClass, const std::function<TBaseSelection *(QWidget *)> &create);

    TBaseSelection *ActiveView() const { return FActiveUI; }
    // Hides the visible form and shows `value` (nothing with nullptr); no change when it is the
    // visible one already.
    void SetActiveUI(TBaseSelection *value);
    // Start of every form, in the order they were made.
    void Start();
    void UpdatePaintStyles(const QString &skinName);

    QWidget *Owner() const { return FOwner; }
    int FormCount() const { return int(FFormList.size()); }

private:
    struct TForm {
        const std::type_info *Class;
        QPointer<TBaseSelection> Form;
    };
    QPointer<QWidget> FOwner;
    QPointer<QStackedWidget> FStack;
    QWidget *FEmptyPage = nullptr;     // shown while no form is active
    QPointer<TBaseSelection> FActiveUI;
    std::vector<TForm> FFormList;
};

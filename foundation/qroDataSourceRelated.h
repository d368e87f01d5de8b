#pragma once
#include "foundation/qroBaseClasses.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>

class QLabel;

// A control that shows one value of a data source.
class IqDataSourcedControl {
public:
    virtual ~IqDataSourcedControl() = default;
    virtual QVariant GetValue() const = 0;
    virtual void SetValue(const QVariant &value) = 0;
    // The value index the control shows.
    virtual int Tag() const = 0;
    virtual void DifferentValueChanged() {}
};

// Ties an editor to a data source: it shows the focused object's value (or, with MultiItemEdit,
// the value all edited objects share) and writes an edited value back.
class TqroEditorDataSourceProperties : public IqDataSourceListener {
public:
    explicit TqroEditorDataSourceProperties(IqDataSourcedControl *control) : FControl(control) {}
    ~TqroEditorDataSourceProperties() override;
    TqroEditorDataSourceProperties(const TqroEditorDataSourceProperties &) = delete;
    TqroEditorDataSourceProperties &operator=(const TqroEditorDataSourceProperties &) = delete;

    TqroDataSource *DataSource() const { return FDataSourceGuard ? FDataSource : nullptr; }
    virtual void SetDataSource(TqroDataSource *source);
    // A label whose text follows the caption of the value index while AutoSetCaption is set.
    void SetLabel(QLabel *label, bool autoSetCaption = true);

    int EditValueIndex = 0;
    bool ShowLookupValue = false;
    std::function<void()> OnDataSourceRecordChanged;

    virtual int GetGuiItemIndex() const;
    virtual int GetEditValueIndex() const;
    virtual QVariant GetEditValue() const;
    virtual void SetEditValue(const QVariant &value);
    virtual void SetControlValue(const QVariant &value);
    bool DifferentValue() const { return FDifferentValue; }
    void SetDifferentValue(bool value);

    void DataSourceRecordChanged() override;
    // The edited value goes back to the object(s).
    void AfterPosting();
    void RefreshControlValue();
    // The handler's answer when set; otherwise whether the control's window is shown (a control
    // without parents counts as shown).
    bool IsControlVisible() const;
    std::function<void(bool &visible)> OnGetIsControlVisible;

protected:
    IqDataSourcedControl *Control() const { return FControl; }

private:
    IqDataSourcedControl *FControl;
    TqroDataSource *FDataSource = nullptr;
    QPointer<QObject> FDataSourceGuard;
    QPointer<QLabel> FLabel;
    bool FAutoSetCaption = true;
    QVariant FEditValue;
    bool FDifferentValue = false;
};

// A text editor bound to a data source; while it shows objects whose values differ and has no
// focus it reads "<Different values>" in silver.
class TqroEdit : public QLineEdit, public IqDataSourcedControl {
public:
    explicit TqroEdit(QWidget *parent = nullptr);
    TqroEditorDataSourceProperties &DataSourceProperties() { return FProperties; }
    void SetTag(int tag) { FTag = tag; }

    QVariant GetValue() const override;
    void SetValue(const QVariant &value) override;
    int Tag() const override { return FTag; }
    void DifferentValueChanged() override { update(); }
    // What the edit paints over its text: the different-values text, or empty.
    QString PaintedOverText() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    int FTag = 0;
    TqroEditorDataSourceProperties FProperties{this};
};

class TqroComboBox;
class TqroComboBoxDataSourceProperties;

// Shows the source list of a combo box's lookup and refills the combo box when that list changes.
class TqroComboBoxLookupDataSource : public TqroDataSource {
public:
    explicit TqroComboBoxLookupDataSource(TqroComboBoxDataSourceProperties &properties)
        : FProperties(properties)
    {
    }
    void DataChanged() override;
    void RecordChanged(int recordHandle) override;
    // The item whose key is the combo box's value.
    TqroObject *GetFocusedItem() const override;
    int KeyIndex = 0;

protected:
    // Any change of the source list refills the items.
    void ListObjectInserted(TqroObject *) override { DataChanged(); }
    void ListObjectRemoving(TqroObject *) override {}
    void ListObjectRemoved() override { DataChanged(); }
    void ListObjectChanged(TqroObject *) override { DataChanged(); }
    void ListValuesChanged() override { DataChanged(); }

private:
    TqroComboBoxDataSourceProperties &FProperties;
};

// The relation of a combo box: its value is the object's value of EditValueIndex (a key), and its
// items can come from the lookup of the data source's list whose ValueIndex is the combo box's tag.
class TqroComboBoxDataSourceProperties : public TqroEditorDataSourceProperties {
public:
    explicit TqroComboBoxDataSourceProperties(TqroComboBox *comboBox);
    ~TqroComboBoxDataSourceProperties() override;

    int GetGuiItemIndex() const override { return EditValueIndex; }
    int GetEditValueIndex() const override { return EditValueIndex; }
    QVariant GetEditValue() const override;
    void SetEditValue(const QVariant &value) override;
    void SetDataSource(TqroDataSource *source) override;

    // Refills the combo box from the lookup (or through its OnFillComboBoxItems).
    virtual void FillItems();
    virtual void FillingAddItemToComboBox(TqroObject *item, int shownIndex, int keyIndex);

    TqroBaseFilter *Filter = nullptr;   // not owned
    // Orders the items; negative when the first comes before the second.
    std::function<int(TqroObject *, TqroObject *)> CustomCompareFunction;
    TqroComboBoxLookupDataSource &LookupDataSource() { return *FLookupDataSource; }
    TqroComboBox *ComboBox() const { return FComboBox; }

private:
    void DoFillComboBox(const TqroDataLookup &lookup);

    TqroComboBox *FComboBox;
    bool FFilling = false;
    std::unique_ptr<TqroComboBoxLookupDataSource> FLookupDataSource;
};

// A combo box whose value is the selected item's ID (the item's data), its index or its text.
// Bound to a data source, the user's choice is written back at once, and leaving the box shows
// the stored value again.
class TqroComboBox : public QComboBox, public IqDataSourcedControl {
public:
    explicit TqroComboBox(QWidget *parent = nullptr);
    TqroComboBoxDataSourceProperties &DataSourceProperties() { return FProperties; }
    void SetTag(int tag) { FTag = tag; }
    bool IndexAsValue() const { return FIndexAsValue; }
    bool TextAsValue() const { return FTextAsValue; }
    // The two exclude each other: setting one clears the other.
    void SetIndexAsValue(bool value);
    void SetTextAsValue(bool value);

    std::function<void(QVariant &value)> OnGetControlValue;
    std::function<void(QVariant &value, bool &handled)> OnBeforeSetControlValue;
    // Fills the items instead of the lookup when it sets handled.
    std::function<void(TqroComboBox *sender, bool &handled)> OnFillComboBoxItems;

    QVariant GetValue() const override;
    void SetValue(const QVariant &value) override;
    int Tag() const override { return FTag; }
    // The chosen value goes to the data source's edited object(s).
    void AfterPosting();

protected:
    void focusOutEvent(QFocusEvent *event) override;

private:
    int FTag = 0;
    bool FIndexAsValue = false;
    bool FTextAsValue = false;
    TqroComboBoxDataSourceProperties FProperties{this};
};

// A form's data source fed only by its events; setting an event hands it to the data source.
class TqroDataSourceComponent : public QObject {
public:
    explicit TqroDataSourceComponent(QObject *parent = nullptr);
    TqroDataSource &DataSource() { return *FDataSource; }

    void SetOnGetItemValue(decltype(TqroDataSource::OnGetItemValue) handler);
    void SetOnSetItemValue(decltype(TqroDataSource::OnSetItemValue) handler);
    void SetOnGetRecordCount(decltype(TqroDataSource::OnGetRecordCount) handler);
    void SetOnGetValue(decltype(TqroDataSource::OnGetValue) handler);
    void SetOnGetItemHandle(decltype(TqroDataSource::OnGetItemHandle) handler);
    void SetOnSetValue(decltype(TqroDataSource::OnSetValue) handler);

private:
    TqroDataSource *FDataSource;   // a child of this object
};

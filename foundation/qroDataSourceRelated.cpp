#include "foundation/qroDataSourceRelated.h"
#include "foundation/LanguageManager.h"

#include <QFocusEvent>
#include <QLabel>
#include <QPainter>
#include <QSignalBlocker>
#include <algorithm>

// --- TqroEditorDataSourceProperties ---

TqroEditorDataSourceProperties::~TqroEditorDataSourceProperties()
{
    if (FDataSource && FDataSourceGuard)
        FDataSource->RemoveListener(this);
}

void TqroEditorDataSourceProperties::SetDataSource(TqroDataSource *source)
{
    if (FDataSource && !FDataSourceGuard)
        FDataSource = nullptr;   // freed meanwhile
    if (source == FDataSource)
        return;
    if (FDataSource)
        FDataSource->RemoveListener(this);
    FDataSource = source;
    FDataSourceGuard = source;
    if (source)
        source->AddListener(this);
    DataSourceRecordChanged();
    if (FLabel && FAutoSetCaption && source)
        FLabel->setText(source->GetGuiCaption(GetGuiItemIndex()));
}

void TqroEditorDataSourceProperties::SetLabel(QLabel *label, bool autoSetCaption)
{
    FLabel = label;
    FAutoSetCaption = autoSetCaption;
    if (FLabel && FAutoSetCaption && FDataSource && FDataSourceGuard)
        FLabel->setText(FDataSource->GetGuiCaption(GetGuiItemIndex()));
}

int TqroEditorDataSourceProperties::GetGuiItemIndex() const
{
    return FControl ? FControl->Tag() : 0;
}

int TqroEditorDataSourceProperties::GetEditValueIndex() const
{
    return ShowLookupValue ? EditValueIndex : GetGuiItemIndex();
}

QVariant TqroEditorDataSourceProperties::GetEditValue() const
{
    if (ShowLookupValue)
        return FEditValue;
    return FControl ? FControl->GetValue() : QVariant();
}

void TqroEditorDataSourceProperties::SetEditValue(const QVariant &value)
{
    if (ShowLookupValue)
        FEditValue = value;
}

void TqroEditorDataSourceProperties::SetControlValue(const QVariant &value)
{
    if (FControl)
        FControl->SetValue(value);
}

void TqroEditorDataSourceProperties::SetDifferentValue(bool value)
{
    if (value == FDifferentValue)
        return;
    FDifferentValue = value;
    if (FControl)
        FControl->DifferentValueChanged();
}

void TqroEditorDataSourceProperties::DataSourceRecordChanged()
{
    if (FDataSource && FDataSourceGuard) {
        FDataSource->UpdateControlValue(*this);
    } else {
        SetDifferentValue(false);
        SetControlValue(QVariant());
    }
    if (OnDataSourceRecordChanged && FDataSource)
        OnDataSourceRecordChanged();
}

void TqroEditorDataSourceProperties::AfterPosting()
{
    if (FDataSource && FDataSourceGuard)
        FDataSource->SetControlValue(*this);
}

void TqroEditorDataSourceProperties::RefreshControlValue()
{
    AfterPosting();
    DataSourceRecordChanged();
}

bool TqroEditorDataSourceProperties::IsControlVisible() const
{
    bool visible = true;
    if (OnGetIsControlVisible) {
        OnGetIsControlVisible(visible);
        return visible;
    }
    const auto *widget = dynamic_cast<const QWidget *>(FControl);
    if (!widget || !widget->parentWidget())
        return true;
    return widget->window()->isVisible();
}

// --- TqroComboBoxLookupDataSource ---

void TqroComboBoxLookupDataSource::DataChanged()
{
    TqroDataSource::DataChanged();
    // Not when the source list is leaving: a refill would take it up again.
    if (ObjectList() && FProperties.IsControlVisible())
        FProperties.FillItems();
}

void TqroComboBoxLookupDataSource::RecordChanged(int recordHandle)
{
    TqroDataSource::RecordChanged(recordHandle);
    FProperties.FillItems();
}

TqroObject *TqroComboBoxLookupDataSource::GetFocusedItem() const
{
    if (!ObjectList())
        return nullptr;
    return ObjectList()->Locate(KeyIndex, FProperties.ComboBox()->GetValue().toInt());
}

// --- TqroComboBoxDataSourceProperties ---

TqroComboBoxDataSourceProperties::TqroComboBoxDataSourceProperties(TqroComboBox *comboBox)
    : TqroEditorDataSourceProperties(comboBox), FComboBox(comboBox),
      FLookupDataSource(std::make_unique<TqroComboBoxLookupDataSource>(*this))
{
}

TqroComboBoxDataSourceProperties::~TqroComboBoxDataSourceProperties() = default;

QVariant TqroComboBoxDataSourceProperties::GetEditValue() const
{
    return FComboBox->GetValue();
}

void TqroComboBoxDataSourceProperties::SetEditValue(const QVariant &value)
{
    FComboBox->SetValue(value);
}

void TqroComboBoxDataSourceProperties::SetDataSource(TqroDataSource *source)
{
    TqroEditorDataSourceProperties::SetDataSource(source);
    FillItems();
}

void TqroComboBoxDataSourceProperties::FillItems()
{
    if (FFilling)
        return;
    FFilling = true;
    struct Reset {
        bool &flag;
        ~Reset() { flag = false; }
    } reset{FFilling};

    if (FComboBox->OnFillComboBoxItems) {
        bool handled = false;
        FComboBox->OnFillComboBoxItems(FComboBox, handled);
        if (handled) {
            DataSourceRecordChanged();
            return;
        }
    }
    TqroDataSource *source = DataSource();
    if (source && source->ObjectList()) {
        const TqroDataLookup *lookup =
            source->ObjectList()->DataLookupList().GetDataLookupByValueIndex(FComboBox->Tag());
        if (lookup) {
            const QSignalBlocker blocker(FComboBox);
            FComboBox->clear();
            DoFillComboBox(*lookup);
        } else {
            FLookupDataSource->SetObjectList(nullptr);
        }
        DataSourceRecordChanged();
    } else {
        FLookupDataSource->SetObjectList(nullptr);
    }
}

void TqroComboBoxDataSourceProperties::DoFillComboBox(const TqroDataLookup &lookup)
{
    FLookupDataSource->SetObjectList(lookup.SourceObjectList);
    if (!lookup.SourceObjectList || !lookup.SourceKeyFieldMap)
        return;
    const int keyIndex = lookup.SourceKeyFieldMap->GuiItemId;
    const int shownIndex =
        ShowLookupValue && lookup.SourceValueFieldMap ? lookup.SourceValueFieldMap->GuiItemId : keyIndex;
    FLookupDataSource->KeyIndex = keyIndex;
    std::vector<TqroObject *> items;
    TqroObjectList &list = *lookup.SourceObjectList;
    for (int i = 0; i < list.RecordCount(); ++i) {
        TqroObject *item = list.GetObject(i);
        if (!Filter || Filter->Accept(item))
            items.push_back(item);
    }
    if (CustomCompareFunction)
        std::stable_sort(items.begin(), items.end(),
                         [this](TqroObject *a, TqroObject *b) { return CustomCompareFunction(a, b) < 0; });
    for (TqroObject *item : items)
        FillingAddItemToComboBox(item, shownIndex, keyIndex);
}

void TqroComboBoxDataSourceProperties::FillingAddItemToComboBox(TqroObject *item, int shownIndex, int keyIndex)
{
    FComboBox->addItem(item->GetValue(shownIndex).toString(), item->GetValue(keyIndex).toInt());
}

// --- TqroEdit ---

TqroEdit::TqroEdit(QWidget *parent) : QLineEdit(parent)
{
    // Typing over "<Different values>" means one value for all: written when editing ends.
    connect(this, &QLineEdit::editingFinished, this, [this] {
        if (isModified()) {
            setModified(false);
            FProperties.AfterPosting();
        }
    });
}

QVariant TqroEdit::GetValue() const
{
    return text();
}

void TqroEdit::SetValue(const QVariant &value)
{
    setText(value.isValid() ? value.toString() : QString());
    setModified(false);
}

QString TqroEdit::PaintedOverText() const
{
    return FProperties.DifferentValue() && !hasFocus() ? Translate(TranslatableConstants().FDifferentValues)
                                                        : QString();
}

void TqroEdit::paintEvent(QPaintEvent *event)
{
    QLineEdit::paintEvent(event);
    const QString text = PaintedOverText();
    if (text.isEmpty())
        return;
    QPainter painter(this);
    const QRect area = contentsRect().adjusted(1, 1, -1, -1);
    painter.fillRect(area, palette().base());
    painter.setPen(QColor(0xC0, 0xC0, 0xC0));
    painter.drawText(area.adjusted(1, 1, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
}

void TqroEdit::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    update();
}

void TqroEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    update();
}

// --- TqroComboBox ---

TqroComboBox::TqroComboBox(QWidget *parent) : QComboBox(parent)
{
    // Only a choice of the user (not a value set from the data source) is written back.
    connect(this, &QComboBox::activated, this, [this] { AfterPosting(); });
}

void TqroComboBox::AfterPosting()
{
    FProperties.AfterPosting();
}

void TqroComboBox::focusOutEvent(QFocusEvent *event)
{
    QComboBox::focusOutEvent(event);
    if (event->reason() == Qt::PopupFocusReason)
        return;   // its own list opened; the box is still being edited
    FProperties.DataSourceRecordChanged();
    update();
}

void TqroComboBox::SetIndexAsValue(bool value)
{
    FIndexAsValue = value;
    if (value)
        FTextAsValue = false;
}

void TqroComboBox::SetTextAsValue(bool value)
{
    FTextAsValue = value;
    if (value)
        FIndexAsValue = false;
}

QVariant TqroComboBox::GetValue() const
{
    QVariant value;
    if (FIndexAsValue)
        value = currentIndex();
    else if (FTextAsValue)
        value = currentIndex() >= 0 ? currentText() : QString();
    else
        value = currentIndex() >= 0 ? currentData().toInt() : 0;
    if (OnGetControlValue)
        OnGetControlValue(value);
    return value;
}

void TqroComboBox::SetValue(const QVariant &value)
{
    if (OnBeforeSetControlValue) {
        QVariant copy = value;   // the handler may only stop the setting
        bool handled = false;
        OnBeforeSetControlValue(copy, handled);
        if (handled)
            return;
    }
    if (!value.isValid() || value.isNull()) {
        setCurrentIndex(-1);
        return;
    }
    bool converted = true;
    if (FIndexAsValue) {
        const int index = value.toInt(&converted);
        setCurrentIndex(converted && index >= -1 && index < count() ? index : -1);
    } else if (FTextAsValue) {
        setCurrentIndex(findText(value.toString(), Qt::MatchExactly));
    } else {
        const int id = value.toInt(&converted);
        setCurrentIndex(converted ? findData(id) : -1);
    }
}

// --- TqroDataSourceComponent ---

TqroDataSourceComponent::TqroDataSourceComponent(QObject *parent)
    : QObject(parent), FDataSource(new TqroDataSource(nullptr, this))
{
}

void TqroDataSourceComponent::SetOnGetItemValue(decltype(TqroDataSource::OnGetItemValue) handler)
{
    FDataSource->OnGetItemValue = std::move(handler);
}

void TqroDataSourceComponent::SetOnSetItemValue(decltype(TqroDataSource::OnSetItemValue) handler)
{
    FDataSource->OnSetItemValue = std::move(handler);
}

void TqroDataSourceComponent::SetOnGetRecordCount(decltype(TqroDataSource::OnGetRecordCount) handler)
{
    FDataSource->OnGetRecordCount = std::move(handler);
}

void TqroDataSourceComponent::SetOnGetValue(decltype(TqroDataSource::OnGetValue) handler)
{
    FDataSource->OnGetValue = std::move(handler);
}

void TqroDataSourceComponent::SetOnGetItemHandle(decltype(TqroDataSource::OnGetItemHandle) handler)
{
    FDataSource->OnGetItemHandle = std::move(handler);
}

void TqroDataSourceComponent::SetOnSetValue(decltype(TqroDataSource::OnSetValue) handler)
{
    FDataSource->OnSetValue = std::move(handler);
}

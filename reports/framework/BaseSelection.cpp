#include "reports/framework/BaseSelection.h"

#include "foundation/LanguageManager.h"

#include <QLayout>
#include <QStackedWidget>
#include <QVBoxLayout>

TBaseSelection::TBaseSelection(QWidget *owner) : QWidget(owner)
{
}

TSelections::TSelections(QWidget *owner) : FOwner(owner)
{
    FStack = new QStackedWidget(owner);
    FEmptyPage = new QWidget(FStack);
    FStack->addWidget(FEmptyPage);
    if (owner) {
        QLayout *layout = owner->layout();
        if (!layout) {
            layout = new QVBoxLayout(owner);
            layout->setContentsMargins(0, 0, 0, 0);
        }
        layout->addWidget(FStack);
    }
}

TSelections::~TSelections()
{
    for (auto form = FFormList.rbegin(); form != FFormList.rend(); ++form)
        delete form->Form.data();
    delete FStack.data();
}

TBaseSelection *TSelections::GetUI(const std::type_info &formClass,
                                   const std::function<TBaseSelection *(QWidget *)> &create)
{
    for (const TForm &form : FFormList)
        if (*form.Class == formClass && form.Form)
            return form.Form;
    TBaseSelection *form = create(FStack);
    FStack->addWidget(form);
    // Translated once it is complete: its controls exist only after its own constructor ran.
    zrTranslateForm(form);
    FFormList.push_back(TForm{&formClass, form});
    return form;
}

void TSelections::SetActiveUI(TBaseSelection *value)
{
    if (value == FActiveUI)
        return;
    FActiveUI = value;
    if (!FStack)
        return;
    if (value && FStack->indexOf(value) < 0)
        FStack->addWidget(value);
    FStack->setCurrentWidget(value ? static_cast<QWidget *>(value) : FEmptyPage);
}

void TSelections::Start()
{
    for (const TForm &form : FFormList)
        if (form.Form)
            form.Form->Start();
}

void TSelections::UpdatePaintStyles(const QString &skinName)
{
    for (const TForm &form : FFormList)
        if (form.Form)
            form.Form->UpdatePaintStyles(skinName);
}

#pragma once
#include "core/FormTallricPage.h"

// The base of the report pages whose Add command gathers a new result: Select (its button reading
// "Select..." while the page is open), Preview, Print and Exit, the first three governed by rights.
class TSelectReportForm : public TFormTallricPage {
public:
    using TFormTallricPage::TFormTallricPage;

    TCommandSet AccessibleCommands() const override;
    TCommandSet ConfigurableCommands() const override;
    QString CommandName(int command) const override;
    void OpenView() override;
    void CloseView() override;
};

#pragma once
#include "core/TallricForm.h"

// The base of the report pages whose Add command gathers a new result: Select (its button reading
// "Select..." while the page is open), Preview, Print and Exit, the first three governed by rights.
class TSelectReportForm : public TTallricForm {
public:
    using TTallricForm::TTallricForm;

    TCommandSet AccessibleCommands() const override;
    TCommandSet ConfigurableCommands() const override;
    QString CommandName(int command) const override;
    void OpenView() override;
    void CloseView() override;
};

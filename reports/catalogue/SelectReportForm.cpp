/*
 * Limits a report page to four commands and renames its Add button while the page is open:
 * OpenView puts "Select..." on it and CloseView restores "Add".
 */
#include "reports/catalogue/SelectReportForm.h"

#include "foundation/LanguageManager.h"

#include <QAction>

TCommandSet TSelectReportForm::AccessibleCommands() const
{
    return CommandBit(CMD_ADD) | CommandBit(CMD_PREVIEW) | CommandBit(CMD_PRINT) | CommandBit(CMD_QUIT);
}

TCommandSet TSelectReportForm::ConfigurableCommands() const
{
    // Exit is accessible but not listed here, so rights can not be configured for it.
    return CommandBit(CMD_ADD) | CommandBit(CMD_PREVIEW) | CommandBit(CMD_PRINT);
}

QString TSelectReportForm::CommandName(int command) const
{
    switch (command) {
    case CMD_ADD: return QStringLiteral("Select");
    case CMD_PREVIEW: return QStringLiteral("Preview");
    case CMD_PRINT: return QStringLiteral("Print");
    case CMD_QUIT: return QStringLiteral("Exit");
    default: return QString();
    }
}

void TSelectReportForm::OpenView()
{
    if (QAction *button = GetCommandButton(CMD_ADD))
        button->setText(Translate(QStringLiteral("Select...")));
}

void TSelectReportForm::CloseView()
{
    // A page without an Add button is left as it is.
    if (QAction *button = GetCommandButton(CMD_ADD))
        button->setText(Translate(QStringLiteral("Add")));
}

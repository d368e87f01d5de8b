#include "core/MessageBoxes.h"

#include "foundation/LanguageManager.h"
#include "foundation/logging.h"
#include "platform/os/Exception.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <atomic>

static_assert(MessageBoxes::OkButton == QMessageBox::Ok && MessageBoxes::CancelButton == QMessageBox::Cancel);
static_assert(MessageBoxes::YesButton == QMessageBox::Yes && MessageBoxes::NoButton == QMessageBox::No);

namespace MessageBoxesDetail {
MessageBoxes::THook &Hook()
{
    static MessageBoxes::THook hook;
    return hook;
}
std::atomic<bool> &Batch()
{
    static std::atomic<bool> batch{false};
    return batch;
}
bool HasGui()
{
    return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
}
// Whether a box can be shown. A batch run has nobody to answer one, even on a screen: its text
// goes to the program log instead and the box counts as dismissed.
bool CanShow(MessageBoxes::TBoxKind kind, const QString &text)
{
    if (!HasGui())
        return false;
    if (!Batch())
        return true;
    if (TLogger *logger = Logger()) {
        if (kind == MessageBoxes::bkError)
            logger->LogError(text);
        else
            logger->Log(text, kind == MessageBoxes::bkWarning ? ltWarning : ltNormal);
    }
    return false;
}
} // namespace MessageBoxesDetail

namespace MessageBoxes {

void SetHook(THook hook)
{
    MessageBoxesDetail::Hook() = std::move(hook);
}

int ShowError(const QString &text, int buttons)
{
    if (const THook &hook = MessageBoxesDetail::Hook())
        return hook(bkError, text, buttons);
    if (!MessageBoxesDetail::CanShow(bkError, text))
        return 0;
    return QMessageBox::critical(nullptr, Translate(QStringLiteral("Error")), text, QMessageBox::StandardButtons(buttons));
}

bool Confirm(const QString &text)
{
    const int buttons = QMessageBox::Yes | QMessageBox::No;
    if (const THook &hook = MessageBoxesDetail::Hook())
        return hook(bkConfirm, text, buttons) == QMessageBox::Yes;
    if (!MessageBoxesDetail::CanShow(bkConfirm, text))
        return false;
    return QMessageBox::question(nullptr, QStringLiteral("Tallric"), text, QMessageBox::StandardButtons(buttons), QMessageBox::No)
        == QMessageBox::Yes;
}

bool ConfirmPackWithTillsClosed(const QString &tableName)
{
    return Confirm(Translate(QStringLiteral("Packing removes the deleted rows of %1 for good and moves the rows behind them."))
                       .arg(tableName)
                   + QStringLiteral("\n")
                   + Translate(QStringLiteral("Every till must be closed first: a till that has the table open would read and write the wrong rows."))
                   + QStringLiteral("\n\n") + Translate(QStringLiteral("Are all tills closed?")));
}

int Ask(TBoxKind kind, const QString &text, int buttons, const std::function<int()> &show)
{
    if (const THook &hook = MessageBoxesDetail::Hook())
        return hook(kind, text, buttons);
    if (!MessageBoxesDetail::CanShow(kind, text) || !show)
        return 0;
    return show();
}

int ShowInformation(const QString &text, int buttons)
{
    if (const THook &hook = MessageBoxesDetail::Hook())
        return hook(bkInformation, text, buttons);
    if (!MessageBoxesDetail::CanShow(bkInformation, text))
        return 0;
    return QMessageBox::information(nullptr, Translate(QStringLiteral("Information")), text, QMessageBox::StandardButtons(buttons));
}

int AskPreviousCopy(const QString &text)
{
    const int buttons = QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
    if (const THook &hook = MessageBoxesDetail::Hook())
        return hook(bkConfirm, text, buttons);
    if (!MessageBoxesDetail::CanShow(bkConfirm, text))
        return 0;
    // Action-role buttons only: a reject-role button would take Escape and the close box, and a
    // dismissed box must never mean Kill.
    QMessageBox box(QMessageBox::Question, QStringLiteral("Tallric"), text);
    QAbstractButton *kill = box.addButton(Translate(QStringLiteral("Kill")), QMessageBox::ActionRole);
    QAbstractButton *activate = box.addButton(Translate(QStringLiteral("Activate")), QMessageBox::ActionRole);
    QAbstractButton *ignore = box.addButton(Translate(QStringLiteral("Ignore")), QMessageBox::ActionRole);
    box.exec();
    QAbstractButton *clicked = box.clickedButton();
    return clicked == kill ? int(QMessageBox::Abort)
         : clicked == activate ? int(QMessageBox::Retry)
         : clicked == ignore ? int(QMessageBox::Ignore)
                             : 0;
}

void SetBatchRun(bool batch)
{
    MessageBoxesDetail::Batch() = batch;
}

bool BatchRun()
{
    return MessageBoxesDetail::Batch();
}

bool SaveOrShow(const std::function<void()> &save, const QString &prefix)
{
    try {
        save();
        return true;
    } catch (const Exception &error) {
        ShowError(prefix + error.Message(), QMessageBox::Ok);
        return false;
    }
}

void ReportFailure(const QString &text)
{
    if (TLogger *logger = Logger())
        logger->LogError(text);
    if (!BatchRun())
        ShowError(text, QMessageBox::Ok);
}

} // namespace MessageBoxes

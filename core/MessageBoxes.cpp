#include "core/MessageBoxes.h"

#include "foundation/LanguageManager.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace MessageBoxesDetail {
MessageBoxes::THook &Hook()
{
    static MessageBoxes::THook hook;
    return hook;
}
bool HasGui()
{
    return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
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
    if (!MessageBoxesDetail::HasGui())
        return 0;
    return QMessageBox::critical(nullptr, Translate(QStringLiteral("Error")), text, QMessageBox::StandardButtons(buttons));
}

int AskPreviousCopy(const QString &text)
{
    const int buttons = QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
    if (const THook &hook = MessageBoxesDetail::Hook())
        return hook(bkConfirm, text, buttons);
    if (!MessageBoxesDetail::HasGui())
        return 0;
    QMessageBox box(QMessageBox::Question, QStringLiteral("Tallric"), text, QMessageBox::StandardButtons(buttons));
    box.button(QMessageBox::Abort)->setText(Translate(QStringLiteral("Kill")));
    box.button(QMessageBox::Retry)->setText(Translate(QStringLiteral("Activate")));
    box.setEscapeButton(static_cast<QAbstractButton *>(nullptr));
    box.exec();
    QAbstractButton *clicked = box.clickedButton();
    return clicked ? int(box.standardButton(clicked)) : 0;
}

} // namespace MessageBoxes

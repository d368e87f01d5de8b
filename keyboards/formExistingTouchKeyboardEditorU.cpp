/*
 * Turns the inherited validity layout vertical once the base constructors have created it; nothing
 * else changes.
 */
#include "keyboards/formExistingTouchKeyboardEditorU.h"

#include <QBoxLayout>

TFormExistingTouchKeyboardEditor::TFormExistingTouchKeyboardEditor(QWidget *owner, const QString &databaseName)
    : TFormTouchKeyboardEditor(owner, databaseName)
{
    ValidityLayout()->setDirection(QBoxLayout::TopToBottom);
}

#pragma once
#include "keyboards/formTouchKeyboardEditorU.h"

// "Keyboard property" for an existing keyboard: the same fields and behaviour, with the stations
// and concepts below each other.
class TFormExistingTouchKeyboardEditor : public TFormTouchKeyboardEditor {
public:
    explicit TFormExistingTouchKeyboardEditor(QWidget *owner = nullptr, const QString &databaseName = QStringLiteral("DRAVIK"));
};

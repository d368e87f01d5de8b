#pragma once
#include <QByteArray>

class QWidget;

// What the controls under `root` show, as one value: texts of edits and spin boxes, the chosen
// entries of combo boxes, the ticks of check and radio buttons and the items of item views and
// combo boxes (their texts and check states). Equal values mean the user changed nothing an editor
// takes from them; showing a tab or opening a box's list is no change.
QByteArray ControlsState(const QWidget &root);

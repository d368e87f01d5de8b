#pragma once
#include "core/TallricForm.h"

#include <QByteArray>
#include <QHash>

class TNavBar;
class TTallricPages;

// What a personnel group's two rights streams say, as the group editor works on them: the group's
// own navigation bar (the user bar), beside the template bar of every page that can be offered,
// and one working set of switched-off commands per page ID.
using TWorkingCommandSets = QHash<int, TCommandSet>;

// Writes the user bar into `navBarStream` (styles included) and, for every item whose page has an
// entry in `pages` and is not reached through another page's menu, its working set and library
// into `pageDefStream`, in item order. Items without an entry are written without a definition:
// all their commands are allowed.
void SaveNavBar(const TNavBar &userBar, const TWorkingCommandSets &sets, TTallricPages &pages, QByteArray &navBarStream,
                QByteArray &pageDefStream);

// Reads a group's streams into the cleared user bar and the working sets, and hides in the
// template bar every page the user bar already shows. A plug-in item is matched to the installed
// plug-in page of the same library (any letter case) and takes its ID; one whose library is not
// installed is dropped. False when a stream is damaged: a damaged bar adds nothing, damaged
// definitions grant nothing (every page of the bar has all its commands switched off).
bool LoadNavBar(const QByteArray &navBarStream, const QByteArray &pageDefStream, TNavBar &userBar, TNavBar &templateBar,
                TTallricPages &pages, TWorkingCommandSets &sets);

// Hides every template item with that tag, and template groups left without a visible item.
void HideTemplatePage(TNavBar &templateBar, int tag);
// Shows every template group exactly when one of its items is visible.
void UpdateTemplateGroups(TNavBar &templateBar);

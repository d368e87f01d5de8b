#pragma once
#include <QByteArray>

class TNavBar;

// A navigation bar's layout as a user group keeps it: ini text in Windows-1252, lines ended by
// CR LF; section Layout with ItemCount and GroupCount (and the bar's painting styles, Style<n>,
// when it has any), one section per item (Item<i>) and per group (Group<g>, its links as
// Link<k>ItemIndex). See docs/rights.md.
namespace NavBarStream {
// Every link is one item, in link order; hidden groups and links are written with Visible=0.
QByteArray Save(const TNavBar &bar);
// Whether the stream is ini text at all.
bool IsLayout(const QByteArray &stream);
// The bar's own loader: adds the stream's groups and items to what the bar holds. A section is
// matched to a group or item already in the bar, or read before it, by its Name, or by its
// Caption when it has no Name, and then takes that one's place. Hidden groups and items come in
// hidden. False when the text is not ini text (nothing added) or a link names an item that does
// not exist (what was read so far stays).
bool Load(TNavBar &bar, const QByteArray &stream);
} // namespace NavBarStream

// Loads a group's bar; callers clear the bar first. With `AMakeUniqueNames` every group and item
// section without a Name is first named after its Caption and section ("Orders_Item4"), so two
// unnamed sections with one caption stay two. Everything that shows a group's bar passes true.
bool LoadNavigationBarFromSream(TNavBar &ANavBar, const QByteArray &AStream, bool AMakeUniqueNames);

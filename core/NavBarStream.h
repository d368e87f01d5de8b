#pragma once
#include <QByteArray>

class TNavBar;

// A navigation bar's layout as a user group keeps it: ini text in Windows-1252, lines ended by
// CR LF; section Layout with ItemCount and GroupCount, one section per item (Item<i>) and per group
// (Group<g>, its links as Link<k>ItemIndex).
namespace NavBarStream {
QByteArray Save(const TNavBar &bar);
// Whether the stream is ini text at all.
bool IsLayout(const QByteArray &stream);
// Adds the stream's visible groups and items to the bar. False when the text is not ini text
// (nothing added) or a link names an item that does not exist (what was read so far stays).
bool Load(TNavBar &bar, const QByteArray &stream);
} // namespace NavBarStream

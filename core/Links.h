#pragma once
#include <QString>
#include <QUrl>
#include <functional>

// Opens web, mail and document links through the desktop; nothing is ever executed. Tests replace
// the opener.
namespace DesktopLinks {

using TOpener = std::function<bool(const QUrl &url)>;
// The opener every link goes through (QDesktopServices::openUrl without one).
void SetOpener(TOpener opener);

// An http, https or mailto address; any other scheme (file, a program's own) is refused and logged.
bool OpenWebAddress(const QUrl &url);
// An existing local file.
bool OpenDocument(const QString &fileName);
// The text of an address label: with "@" a mail address, with "www." a web address; any other text
// opens nothing. False when nothing was opened.
bool OpenAddressText(const QString &text);

} // namespace DesktopLinks

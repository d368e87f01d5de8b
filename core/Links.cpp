#include "core/Links.h"

#include "foundation/logging.h"

#include <QDesktopServices>
#include <QFileInfo>

namespace DesktopLinksDetail {
DesktopLinks::TOpener &Opener()
{
    static DesktopLinks::TOpener opener;
    return opener;
}
bool Open(const QUrl &url)
{
    if (Opener())
        return Opener()(url);
    return QDesktopServices::openUrl(url);
}
} // namespace DesktopLinksDetail

namespace DesktopLinks {

void SetOpener(TOpener opener)
{
    DesktopLinksDetail::Opener() = std::move(opener);
}

bool OpenWebAddress(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http" && scheme != u"https" && scheme != u"mailto")) {
        Logger()->Log(QStringLiteral("The link \"%1\" is no web or mail address; it is not opened").arg(url.toString()), ltWarning);
        return false;
    }
    return DesktopLinksDetail::Open(url);
}

bool OpenDocument(const QString &fileName)
{
    if (!QFileInfo(fileName).isFile())
        return false;
    return DesktopLinksDetail::Open(QUrl::fromLocalFile(fileName));
}

bool OpenAddressText(const QString &text)
{
    const QString address = text.trimmed();
    if (address.contains(u'@'))
        return OpenWebAddress(QUrl(QStringLiteral("mailto:") + address));
    if (address.contains(QStringLiteral("www."), Qt::CaseInsensitive))
        return OpenWebAddress(QUrl(address.startsWith(QStringLiteral("http"), Qt::CaseInsensitive) ? address : QStringLiteral("http://") + address));
    return false;
}

} // namespace DesktopLinks

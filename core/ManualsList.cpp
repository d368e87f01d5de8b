#include "core/ManualsList.h"

#include "core/Links.h"
#include "core/MessageBoxes.h"
#include "foundation/LanguageManager.h"
#include "foundation/QIni.h"
#include "foundation/logging.h"
#include "platform/os/WinPath.h"

#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <memory>

namespace ManualsListDetail {

constexpr int MaxText = 255;

// A name or file the menu can show and the desktop can be given.
bool ValidText(const QString &text)
{
    if (text.trimmed().isEmpty() || text.size() > MaxText)
        return false;
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control || c == QChar::ReplacementCharacter)
            return false;
    return true;
}

} // namespace ManualsListDetail

void TTallricManualsList::Load(TQIniFile &iniFile, const QString &manualsFolder)
{
    using ManualsListDetail::ValidText;
    clear();
    FFolder = manualsFolder;
    const QString section = QStringLiteral("TallricHelp");
    for (const QString &name : iniFile.ReadSection(section)) {
        const QString file = iniFile.ReadString(section, name, QString());
        if (!ValidText(name) || !ValidText(file)) {
            Logger()->Log(QStringLiteral("The manual \"%1\" of Sales.ini is left out: its name or file is empty, too long or no text")
                              .arg(name.left(ManualsListDetail::MaxText)),
                          ltWarning);
            continue;
        }
        append(QStringLiteral("%1=%2").arg(name, file));
    }
}

void TTallricManualsList::FillMenu(QMenu *popupMenu) const
{
    for (int i = 0; i < size(); ++i) {
        QAction *item = popupMenu->addAction(CreateMenuName(at(i).section(u'=', 0, 0)));
        item->setData(i);
        QObject::connect(item, &QAction::triggered, popupMenu, [this, i] { MenuItemClick(i); });
    }
}

QString TTallricManualsList::CreateMenuName(const QString &s)
{
    QString name = s;
    return name.replace(u'_', u' ');
}

QString TTallricManualsList::DocumentOf(int index) const
{
    if (index < 0 || index >= size() || FFolder.isEmpty())
        return {};
    const QString value = at(index).section(u'=', 1);
    const QString folder = QFileInfo(FFolder).canonicalFilePath();
    if (folder.isEmpty())
        return {};
    const QString file = QFileInfo(WinPath::ToLocal(value, FFolder)).canonicalFilePath();
    // Links and ".." resolved: the document must really lie in the manuals folder.
    if (file.isEmpty() || !file.startsWith(folder + u'/') || !QFileInfo(file).isFile())
        return {};
    return file;
}

bool TTallricManualsList::MenuItemClick(int index) const
{
    if (index < 0 || index >= size())
        return false;
    const QString document = DocumentOf(index);
    if (document.isEmpty() || !DesktopLinks::OpenDocument(document)) {
        MessageBoxes::ShowError(zrTranslate(QStringLiteral("File %s doesn't exist.")).replace(QStringLiteral("%s"), at(index).section(u'=', 1)),
                                MessageBoxes::OkButton);
        return false;
    }
    return true;
}

TTallricManualsList *TallricManualsList()
{
    static const auto list = std::make_unique<TTallricManualsList>();
    return list.get();
}

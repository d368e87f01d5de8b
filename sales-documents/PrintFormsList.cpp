/*
 * Keeps the list of print templates for a document and builds a menu from it. Files enter through
 * AddFile, singly or by folder, and a template's position in the list is what the menu reports
 * back.
 */
#include "sales-documents/PrintFormsList.h"

#include "foundation/logging.h"
#include "platform/report/Fr3Reader.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>

TfrxFormList::TfrxFormList() = default;
TfrxFormList::~TfrxFormList() = default;

bool TfrxFormList::AddFile(const QString &fileName)
{
    QString name;
    try {
        // Reading comes before anything is added, so a file that throws leaves the list unchanged.
        name = ReadFr3File(fileName).Name;
    } catch (const std::exception &error) {
        Logger()->Log(QStringLiteral("Print form left out: ") + QString::fromUtf8(error.what()), ltWarning);
        return false;
    }
    auto form = std::make_unique<TfrxPrintForm>();
    form->FileName = fileName;
    // Without a report name, "trOrder.fr3" supplies "trOrder" to NameInWords.
    form->Name = NameInWords(name.isEmpty() ? QFileInfo(fileName).completeBaseName() : name);
    FItems.push_back(std::move(form));
    return true;
}

int TfrxFormList::AddDir(const QString &folder)
{
    const QDir dir(folder);
    int added = 0;
    // Hidden and system files count too. A folder that does not exist yields no entries and the
    // result 0.
    for (const QFileInfo &file : dir.entryInfoList({QStringLiteral("*.fr3")}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name))
        added += AddFile(file.filePath()) ? 1 : 0;
    return added;
}

QString TfrxFormList::GetDefaultForm() const
{
    for (const auto &form : FItems)
        if (form->Default)
            return form->FileName;
    return FItems.empty() ? QString() : FItems.front()->FileName;
}

void TfrxFormList::SetDefaultForm(const QString &fileName)
{
    const QString wanted = fileName.toLower();
    // Assigning the comparison also clears earlier marks. If nothing matches, no default remains
    // and GetDefaultForm falls back to the first template.
    for (const auto &form : FItems)
        form->Default = QString::localeAwareCompare(form->FileName.toLower(), wanted) == 0;
}

void TfrxFormList::CreateMenu(QMenu &menu, const std::function<void(int)> &onClick) const
{
    for (int i = 0; i < Count(); ++i) {
        QAction *entry = menu.addAction(Items(i).Name);
        entry->setData(i);
        // Callback and position are copied, so the entry works after this call has ended.
        QObject::connect(entry, &QAction::triggered, &menu, [onClick, i] { onClick(i); });
    }
}

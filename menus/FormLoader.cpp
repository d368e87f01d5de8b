#include "menus/FormLoader.h"

#include "foundation/logging.h"
#include "platform/os/WinPath.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

namespace FormLoaderDetail {

// The list file's lines; written by hand, so in UTF-8 or in the system's code page.
QStringList ListLines(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        text = QStringDecoder("windows-1252").decode(bytes);
    return text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
}

} // namespace FormLoaderDetail

TFormLoader::TFormLoader(const QString &formPath, const QString &formName) : FPath(formPath)
{
    LoadForms(formName);
}

void TFormLoader::LoadForms(const QString &formName)
{
    FFormList.clear();
    FDescList.clear();
    if (FPath.isEmpty())
        return;
    const QString listName = QFileInfo(formName).completeBaseName() + QStringLiteral(".frl");
    const QString listFile = WinPath::FindNoCase(FPath, listName);
    if (WinPath::IsSafeComponent(listName) && QFileInfo(listFile).isFile()) {
        for (const QString &line : FormLoaderDetail::ListLines(listFile)) {
            if (line.trimmed().isEmpty())
                continue;
            const qsizetype split = line.indexOf(u'=');
            const QString file = (split < 0 ? line : line.left(split)).trimmed();
            const QString description = split < 0 ? file : line.mid(split + 1).trimmed();
            // A design is a file of the forms folder, never a path that leaves it.
            if (!WinPath::IsSafeComponent(file)) {
                Logger()->LogError(QStringLiteral("The design list %1 names \"%2\", which is not a file name in the forms folder; it is left out.")
                                       .arg(listFile, file));
                continue;
            }
            FFormList << file;
            FDescList << description;
        }
    }
    if (FDescList.isEmpty() && WinPath::IsSafeComponent(formName) && QFileInfo(WinPath::FindNoCase(FPath, formName)).isFile()) {
        FFormList << formName;
        FDescList << formName;
    }
}

QString TFormLoader::GetFormFile(int index) const
{
    if (index < 0 || index >= FFormList.size())
        return QString();
    return WinPath::FindNoCase(FPath, FFormList.at(index));
}

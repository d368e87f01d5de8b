#include "core/TranslatorHelper.h"

#include "foundation/FileDictionary.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QMetaObject>
#include <QStringList>

bool TTranslatorHelper::IsClass(const QObject *object, const QString &className)
{
    if (!object)
        return false;
    for (const QMetaObject *meta = object->metaObject(); meta; meta = meta->superClass())
        if (QString::fromLatin1(meta->className()).compare(className, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void TTranslatorHelper::TranslateComponent(const TFileDictionary &translator, QObject *component)
{
    if (!IsClass(component, QStringLiteral("QHeaderView")))
        return;
    auto *header = static_cast<QHeaderView *>(component);
    QAbstractItemModel *model = header->model();
    if (!model)
        return;
    static const char sourceProperty[] = "zrHeaderSource";
    QStringList sources = header->property(sourceProperty).toStringList();
    const int count = header->orientation() == Qt::Horizontal ? model->columnCount() : model->rowCount();
    for (int section = sources.size(); section < count; ++section)
        sources << model->headerData(section, header->orientation(), Qt::DisplayRole).toString();
    header->setProperty(sourceProperty, sources);
    for (int section = 0; section < count; ++section)
        if (!sources[section].isEmpty())
            model->setHeaderData(section, header->orientation(), translator.Translate(sources[section]), Qt::DisplayRole);
}

#include "platform/db/BatchMove.h"

#include "platform/db/DbError.h"
#include "platform/db/Table.h"
#include "platform/db/TableFile.h"

#include <QFile>
#include <QFileInfo>
#include <vector>

namespace {

[[noreturn]] void BatchError(const QString &message)
{
    throw EDBEngineError(TDbErrorCode::General, message);
}

// Copies one field's value; fixed decimals go as scaled integers, so they stay exact.
void BatchCopyFieldValue(TField &from, TField &to)
{
    if (from.IsNull()) {
        to.Clear();
        return;
    }
    const auto exact = [](TFieldType t) { return t == ftCurrency || t == ftBCD || t == ftFloat; };
    if (exact(from.DataType()) && exact(to.DataType()) && from.Decimals() <= 4)
        to.SetAsCurrencyRaw(from.AsCurrencyRaw());
    else
        to.SetValue(from.Value());
}

// Removes a closed table's files, so that it can be made anew.
void BatchRemoveTableFiles(const QString &path)
{
    const TTableFormat *format = FindTableFormat(path);
    QStringList files{path};
    if (format && format->CompanionFiles)
        files += format->CompanionFiles(path);
    for (const QString &file : files)
        if (QFileInfo::exists(file) && !QFile::remove(file))
            throw EDBEngineError(TDbErrorCode::IoError, QStringLiteral("Cannot replace the table."), file);
}

void BatchCreateLike(TTable &source, TTable &destination)
{
    const QString path = destination.FullPath();
    if (destination.Exists())
        BatchRemoveTableFiles(path);
    if (FindTableFormat(path) == FindTableFormat(source.File()->FileName())) {
        source.CreateSameTable(QFileInfo(path).absolutePath(), QFileInfo(path).fileName());
        return;
    }
    destination.FieldDefs().Clear();
    for (int i = 0; i < source.FieldCount(); ++i) {
        const TField &f = source.Fields(i);
        TFieldDef def{f.FieldName(), f.DataType(), f.Size()};
        if (f.DataType() == ftBCD) {
            def.Size = f.Decimals();
            def.Precision = f.Size();
        }
        destination.FieldDefs().Add(def);
    }
    destination.IndexDefs().Clear();
    destination.CreateTable();
}

} // namespace

void TBatchMove::Execute()
{
    if (!FSource || !FDestination)
        BatchError(QStringLiteral("A batch move needs a source and a destination table."));
    FMovedCount = FChangedCount = 0;
    const bool sourceWasOpen = FSource->Active();
    if (!sourceWasOpen)
        FSource->Open();
    const bool destinationWasOpen = FDestination->Active();
    struct TCloser {
        TTable *Table;
        bool Close;
        ~TCloser()
        {
            if (Close && Table->Active())
                Table->Close();
        }
    } closeSource{FSource, !sourceWasOpen}, closeDestination{FDestination, !destinationWasOpen};

    if (FMode == batCopy) {
        if (destinationWasOpen)
            BatchError(QStringLiteral("The destination of a copy must be closed."));
        BatchCreateLike(*FSource, *FDestination);
    }
    if (!FDestination->Active())
        FDestination->Open();

    // Pairs of (destination field, source field).
    std::vector<std::pair<TField *, TField *>> pairs;
    if (FMappings.isEmpty()) {
        for (int i = 0; i < FDestination->FieldCount(); ++i)
            if (TField *from = FSource->FindField(FDestination->Fields(i).FieldName()))
                pairs.emplace_back(&FDestination->Fields(i), from);
    } else {
        for (const QString &mapping : FMappings) {
            const qsizetype eq = mapping.indexOf(u'=');
            const QString to = (eq < 0 ? mapping : mapping.left(eq)).trimmed();
            const QString from = (eq < 0 ? mapping : mapping.mid(eq + 1)).trimmed();
            pairs.emplace_back(&FDestination->FieldByName(to), &FSource->FieldByName(from));
        }
    }

    // Key fields of the destination's active index, with their source fields.
    std::vector<TField *> keySources;
    if (FMode == batUpdate || FMode == batAppendUpdate || FMode == batDelete) {
        QStringList keyFields = SplitFieldNames(FDestination->IndexFieldNames());
        if (keyFields.isEmpty() && !FDestination->IndexName().isEmpty())
            for (const TIndexDef &def : FDestination->IndexDefinitions())
                if (def.Name.compare(FDestination->IndexName(), Qt::CaseInsensitive) == 0 && !(def.Options & ixExpression))
                    keyFields = SplitFieldNames(def.Fields);
        if (keyFields.isEmpty())
            BatchError(QStringLiteral("Updating or deleting through a batch move needs an index of fields on the destination table."));
        for (const QString &key : keyFields) {
            TField *from = nullptr;
            for (const auto &pair : pairs)
                if (pair.first->FieldName().compare(key, Qt::CaseInsensitive) == 0)
                    from = pair.second;
            if (!from)
                from = &FSource->FieldByName(key);
            keySources.push_back(from);
        }
    }

    const auto copyAndPost = [&] {
        try {
            for (const auto &[to, from] : pairs)
                BatchCopyFieldValue(*from, *to);
            FDestination->Post();
        } catch (...) {
            FDestination->Cancel();
            throw;
        }
    };
    for (FSource->First(); !FSource->Eof(); FSource->Next()) {
        if (FRecordCount > 0 && FMovedCount >= FRecordCount)
            break;
        bool found = false;
        if (!keySources.empty()) {
            QVariantList key;
            for (TField *f : keySources)
                key << f->Value();
            found = FDestination->FindKey(key);
        }
        if (FMode == batDelete) {
            if (found) {
                FDestination->Delete();
                ++FChangedCount;
            }
        } else if (found && (FMode == batUpdate || FMode == batAppendUpdate)) {
            FDestination->Edit();
            copyAndPost();
            ++FChangedCount;
        } else if (FMode != batUpdate) {
            FDestination->Append();
            copyAndPost();
        }
        ++FMovedCount;
    }
}

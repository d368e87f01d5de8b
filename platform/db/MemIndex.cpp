#include "platform/db/MemIndex.h"

#include "platform/db/CodePage.h"
#include "platform/db/DbError.h"
#include "platform/db/RecordView.h"
#include "platform/db/TableFile.h"
#include "platform/db/ValueText.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace MemIndexDetail {

constexpr double NullDate = BlankDateNumber;

double DateNumber(const QVariant &value)
{
    if (value.typeId() == QMetaType::QDate)
        return value.toDate().isValid() ? double(value.toDate().toJulianDay()) : NullDate;
    if (value.typeId() == QMetaType::QDateTime) {
        const QDateTime dt = value.toDateTime();
        if (!dt.isValid())
            return NullDate;
        return double(dt.date().toJulianDay()) + dt.time().msecsSinceStartOfDay() / 86400000.0;
    }
    return NullDate;
}

} // namespace MemIndexDetail

void EncodeSortableDouble(double value, char *out)
{
    if (value == 0)
        value = 0; // one form of zero
    quint64 bits;
    std::memcpy(&bits, &value, 8);
    if (bits & (1ULL << 63))
        bits = ~bits;
    else
        bits |= 1ULL << 63;
    for (int i = 7; i >= 0; --i) {
        out[i] = char(bits & 0xFF);
        bits >>= 8;
    }
}

double DecodeSortableDouble(const char *in)
{
    quint64 bits = 0;
    for (int i = 0; i < 8; ++i)
        bits = (bits << 8) | quint8(in[i]);
    if (bits & (1ULL << 63))
        bits &= ~(1ULL << 63);
    else
        bits = ~bits;
    double value;
    std::memcpy(&value, &bits, 8);
    return value;
}

TMemIndex::TMemIndex(TTableFile &file) : FFile(file)
{
}

TMemIndex::TMemIndex(TTableFile &file, const TIndexDef &def) : FFile(file), FDef(def), FName(def.Name)
{
    const QString expression = IndexExpression(def, file.Fields());
    FKeyExpression.emplace(expression, file.Fields());
    if (!def.ForExpression.trimmed().isEmpty()) {
        FForCondition.emplace(def.ForExpression, file.Fields());
        if (!FForCondition->IsCondition())
            throw EDBEngineError(TDbErrorCode::InvalidExpression,
                                 QStringLiteral("The FOR condition \"%1\" of index %2 is not a condition.")
                                     .arg(def.ForExpression, def.Name),
                                 file.FileName());
    }
    FDescending = def.Options & ixDescending;
    FUnique = def.Options & (ixUnique | ixPrimary);
    FUsesRecNo = FKeyExpression->UsesRecordNumber() || (FForCondition && FForCondition->UsesRecordNumber());
    SetUpParts(FKeyExpression->KeyParts(), false);
}

std::unique_ptr<TMemIndex> TMemIndex::ForFields(TTableFile &file, const QString &fieldNames, TIndexOptions options)
{
    std::unique_ptr<TMemIndex> index(new TMemIndex(file));
    index->FDef.Fields = fieldNames;
    index->FDef.Options = options;
    index->FDescending = options & ixDescending;
    std::vector<TExpression::TKeyPart> parts;
    const QList<TPhysicalField> &fields = file.Fields();
    for (const QString &name : SplitFieldNames(fieldNames)) {
        int found = -1;
        for (int i = 0; i < fields.size(); ++i)
            if (fields[i].Name.compare(name, Qt::CaseInsensitive) == 0)
                found = i;
        if (found < 0)
            throw EDBEngineError(TDbErrorCode::FieldNotFound, QStringLiteral("Field \"%1\" not found.").arg(name),
                                 file.FileName());
        const TPhysicalField &field = fields[found];
        TExpression::TKeyPart part;
        part.Form = TExpression::TKeyPart::Field;
        part.FieldIndex = found;
        switch (field.DataType) {
        case ftString:
            part.Kind = TExprValue::Text;
            part.Width = field.Length;
            break;
        case ftBoolean:
            part.Kind = TExprValue::Text;
            part.Width = 1;
            break;
        case ftDate:
        case ftDateTime:
            part.Kind = TExprValue::Date;
            part.Width = 8;
            break;
        case ftMemo:
        case ftBlob:
        case ftGraphic:
        case ftBytes:
            throw EDBEngineError(TDbErrorCode::Unsupported,
                                 QStringLiteral("Field \"%1\" can not be part of an index.").arg(field.Name), file.FileName());
        default:
            part.Kind = TExprValue::Number;
            part.Width = 8;
            break;
        }
        parts.push_back(part);
    }
    if (parts.empty())
        throw EDBEngineError(TDbErrorCode::IndexNotFound, QStringLiteral("No index fields given."), file.FileName());
    index->SetUpParts(parts, options & ixCaseInsensitive);
    return index;
}

QString IndexExpression(const TIndexDef &def, const QList<TPhysicalField> &fields)
{
    if ((def.Options & ixExpression) || !def.Expression.trimmed().isEmpty())
        return def.Expression.trimmed();
    const QStringList names = SplitFieldNames(def.Fields);
    if (names.isEmpty())
        throw EDBEngineError(TDbErrorCode::InvalidExpression,
                             QStringLiteral("Index %1 names no fields.").arg(def.Name));
    const bool upper = def.Options & ixCaseInsensitive;
    QStringList parts;
    for (const QString &name : names) {
        const TPhysicalField *field = nullptr;
        for (const TPhysicalField &f : fields)
            if (f.Name.compare(name, Qt::CaseInsensitive) == 0)
                field = &f;
        if (!field)
            throw EDBEngineError(TDbErrorCode::FieldNotFound,
                                 QStringLiteral("Index %1: field \"%2\" not found.").arg(def.Name, name));
        if (names.size() == 1) {
            parts << (upper && field->DataType == ftString ? QStringLiteral("UPPER(%1)").arg(field->Name) : field->Name);
            break;
        }
        switch (field->DataType) {
        case ftString:
            parts << (upper ? QStringLiteral("UPPER(%1)").arg(field->Name) : field->Name);
            break;
        case ftDate:
            parts << QStringLiteral("DTOS(%1)").arg(field->Name);
            break;
        case ftBoolean:
            parts << QStringLiteral("IIF(%1,\"T\",\"F\")").arg(field->Name);
            break;
        case ftMemo:
        case ftBlob:
        case ftGraphic:
        case ftBytes:
        case ftDateTime:
            throw EDBEngineError(TDbErrorCode::Unsupported,
                                 QStringLiteral("Index %1: field \"%2\" can not be part of an index.").arg(def.Name, name));
        default: {
            const int width = field->Type == 'N' || field->Type == 'F' ? field->Length : 20;
            parts << QStringLiteral("STR(%1,%2,%3)").arg(field->Name).arg(width).arg(field->Decimals);
            break;
        }
        }
    }
    return parts.join(u'+');
}

void TMemIndex::SetUpParts(const std::vector<TExpression::TKeyPart> &parts, bool upper)
{
    FParts.clear();
    int offset = 0;
    for (const auto &expr : parts) {
        TPart part;
        part.Expr = expr;
        part.Offset = offset;
        part.Width = expr.Kind == TExprValue::Text ? expr.Width : 8;
        part.Upper = upper && expr.Kind == TExprValue::Text;
        offset += part.Width;
        FParts.push_back(part);
    }
    FKeyLength = offset;
    if (FKeyLength <= 0 || FKeyLength > 4096)
        throw EDBEngineError(TDbErrorCode::InvalidExpression,
                             QStringLiteral("Index %1 has a key of %2 bytes.").arg(FName).arg(FKeyLength), FFile.FileName());
}

std::vector<int> TMemIndex::PartFields() const
{
    std::vector<int> result;
    for (const TPart &part : FParts)
        result.push_back(part.Expr.Form == TExpression::TKeyPart::Evaluated ? -1 : part.Expr.FieldIndex);
    return result;
}

bool TMemIndex::CoversFields(const QStringList &fields) const
{
    if (int(fields.size()) != PartCount())
        return false;
    const QList<TPhysicalField> &physical = FFile.Fields();
    for (int i = 0; i < PartCount(); ++i) {
        const TPart &part = FParts[size_t(i)];
        if (part.Expr.Form != TExpression::TKeyPart::Field || part.Upper)
            return false;
        if (physical[part.Expr.FieldIndex].Name.compare(fields[i], Qt::CaseInsensitive) != 0)
            return false;
    }
    return true;
}

void TMemIndex::EncodeText(const QString &text, const TPart &part, char *out) const
{
    QByteArray bytes;
    const QString value = part.Upper ? text.toUpper() : text;
    if (!FFile.CodePage().Encode(value, bytes))
        bytes = value.toLatin1();
    const int n = qMin<int>(int(bytes.size()), part.Width);
    std::memcpy(out, bytes.constData(), size_t(n));
    std::memset(out + n, ' ', size_t(part.Width - n));
}

void TMemIndex::BuildPart(const TPart &part, qint64 recNo, const char *record, char *out)
{
    using KP = TExpression::TKeyPart;
    const KP &expr = part.Expr;
    if (expr.Kind == TExprValue::Number) {
        double value = 0;
        if (expr.Form == KP::Field) {
            bool isNull = false;
            value = FFile.AsFloat(record, expr.FieldIndex, &isNull);
        } else {
            TRecordView view(FFile);
            view.Set(recNo, record);
            const TExprValue v = TExpression::EvaluatePart(expr, view);
            value = v.Kind == TExprValue::Number ? v.Num : 0;
        }
        EncodeSortableDouble(value, out);
        return;
    }
    if (expr.Kind == TExprValue::Date) {
        double value = MemIndexDetail::NullDate;
        if (expr.Form == KP::Field) {
            value = MemIndexDetail::DateNumber(FFile.Value(record, expr.FieldIndex));
        } else {
            TRecordView view(FFile);
            view.Set(recNo, record);
            const TExprValue v = TExpression::EvaluatePart(expr, view);
            if (v.Kind == TExprValue::Date && v.Day.isValid())
                value = double(v.Day.toJulianDay());
        }
        EncodeSortableDouble(value, out);
        return;
    }
    const TCodePage &codePage = FFile.CodePage();
    const bool fastUpper = codePage.IsSingleByte();
    switch (expr.Form) {
    case KP::Field:
    case KP::DtosField:
        if ((!part.Upper || fastUpper) && FFile.KeyBytes(record, expr.FieldIndex, out, part.Width)) {
            if (part.Upper)
                for (int i = 0; i < part.Width; ++i)
                    out[i] = char(codePage.Upper(static_cast<unsigned char>(out[i])));
            return;
        }
        break;
    case KP::UpperField:
        if (fastUpper && FFile.KeyBytes(record, expr.FieldIndex, out, part.Width)) {
            for (int i = 0; i < part.Width; ++i)
                out[i] = char(codePage.Upper(static_cast<unsigned char>(out[i])));
            return;
        }
        break;
    case KP::StrField: {
        bool isNull = false;
        const double value = FFile.AsFloat(record, expr.FieldIndex, &isNull);
        const QByteArray text = TExpression::FormatStr(value, part.Width, expr.StrDecimals).toLatin1();
        std::memcpy(out, text.constData(), size_t(part.Width));
        return;
    }
    case KP::Evaluated:
        break;
    }
    TRecordView view(FFile);
    view.Set(recNo, record);
    const TExprValue v = TExpression::EvaluatePart(expr, view);
    QString text;
    if (v.Kind == TExprValue::Text)
        text = v.Str;
    else if (v.Kind == TExprValue::Logical)
        text = v.Flag ? QStringLiteral("T") : QStringLiteral("F");
    else if (v.Kind == TExprValue::Number)
        text = TExpression::FormatStr(v.Num, part.Width, 0);
    else if (v.Kind == TExprValue::Date && v.Day.isValid())
        text = v.Day.toString(QStringLiteral("yyyyMMdd"));
    EncodeText(text, part, out);
}

bool TMemIndex::RecordKey(qint64 recNo, const char *record, char *out)
{
    if (FFile.IsDeleted(record) || !MatchesFor(recNo, record))
        return false;
    BuildKey(recNo, record, out);
    return true;
}

bool TMemIndex::MatchesFor(qint64 recNo, const char *record)
{
    if (!FForCondition)
        return true;
    TRecordView view(FFile);
    view.Set(recNo, record);
    return FForCondition->Matches(view);
}

void TMemIndex::BuildKey(qint64 recNo, const char *record, char *out)
{
    for (const TPart &part : FParts)
        BuildPart(part, recNo, record, out + part.Offset);
}

TExprValue::TKind TMemIndex::KeyKind() const
{
    if (FKeyExpression)
        return FKeyExpression->ResultKind();
    return FParts.size() == 1 ? FParts[0].Expr.Kind : TExprValue::Text;
}

int TMemIndex::Compare(const char *a, const char *b, int length) const
{
    const int c = std::memcmp(a, b, size_t(length));
    const int sign = c < 0 ? -1 : c > 0 ? 1 : 0;
    return FDescending ? -sign : sign;
}

void TMemIndex::Sort()
{
    FOrder.clear();
    const size_t count = FIn.size();
    FOrder.reserve(count);
    for (size_t i = 0; i < count; ++i)
        if (FIn[i])
            FOrder.push_back(quint32(i + 1));
    const char *keys = FKeys.data();
    const int length = FKeyLength;
    // The first sixteen key bytes sort beside the record number, so that most comparisons never
    // leave the array being sorted; the rest of a longer key is read only when those bytes tie.
    struct TSortEntry {
        quint64 Head;
        quint64 Next;
        quint32 RecNo;
    };
    const auto word = [](const unsigned char *key, int from, int available) {
        quint64 value = 0;
        for (int i = 0; i < 8; ++i)
            value = (value << 8) | (from + i < available ? key[from + i] : 0);
        return value;
    };
    std::vector<TSortEntry> entries;
    entries.reserve(FOrder.size());
    const int inEntry = qMin(length, 16);
    for (const quint32 recNo : FOrder) {
        const unsigned char *key = reinterpret_cast<const unsigned char *>(keys + size_t(recNo - 1) * length);
        const quint64 head = word(key, 0, inEntry);
        const quint64 next = word(key, 8, inEntry);
        entries.push_back({FDescending ? ~head : head, FDescending ? ~next : next, recNo});
    }
    const int restLength = length - inEntry;
    std::sort(entries.begin(), entries.end(), [&](const TSortEntry &a, const TSortEntry &b) {
        if (a.Head != b.Head)
            return a.Head < b.Head;
        if (a.Next != b.Next)
            return a.Next < b.Next;
        if (restLength > 0) {
            const int c = Compare(keys + size_t(a.RecNo - 1) * length + 16, keys + size_t(b.RecNo - 1) * length + 16, restLength);
            if (c != 0)
                return c < 0;
        }
        return a.RecNo < b.RecNo;
    });
    for (size_t i = 0; i < entries.size(); ++i)
        FOrder[i] = entries[i].RecNo;
    if (FUnique) {
        // dBASE UNIQUE: the first record of each key value stands for all of them.
        auto last = std::unique(FOrder.begin(), FOrder.end(), [&](quint32 a, quint32 b) {
            return std::memcmp(keys + size_t(a - 1) * length, keys + size_t(b - 1) * length, size_t(length)) == 0;
        });
        FOrder.erase(last, FOrder.end());
    }
    ++FGeneration;
}

void TMemIndex::Build()
{
    const qint64 count = FFile.RecordCount();
    FKeys.Assign(std::vector<char>(size_t(count) * size_t(FKeyLength), ' '));
    FIn.assign(size_t(count), 0);
    for (qint64 recNo = 1; recNo <= count; ++recNo) {
        const char *record = FFile.Record(recNo);
        FIn[size_t(recNo - 1)] = RecordKey(recNo, record, FKeys.data() + size_t(recNo - 1) * FKeyLength) ? 1 : 0;
    }
    Sort();
}

void TMemIndex::Validate()
{
    const qint64 count = FFile.RecordCount();
    std::vector<char> keys(size_t(count) * size_t(FKeyLength), ' ');
    std::vector<unsigned char> in(size_t(count), 0);
    for (qint64 recNo = 1; recNo <= count; ++recNo) {
        const char *record = FFile.Record(recNo);
        in[size_t(recNo - 1)] = RecordKey(recNo, record, keys.data() + size_t(recNo - 1) * FKeyLength) ? 1 : 0;
    }
    if (in == FIn && FKeys.Holds(keys))
        return;
    FKeys.Assign(std::move(keys));
    FIn.swap(in);
    Sort();
}

// Where the record's stored key and number place it in the order.
qint64 TMemIndex::SlotPosition(qint64 recNo) const
{
    const char *keys = FKeys.data();
    const char *key = keys + size_t(recNo - 1) * FKeyLength;
    const int length = FKeyLength;
    auto it = std::lower_bound(FOrder.begin(), FOrder.end(), quint32(recNo), [&](quint32 a, quint32 target) {
        const int c = Compare(keys + size_t(a - 1) * length, key, length);
        return c != 0 ? c < 0 : a < target;
    });
    return qint64(it - FOrder.begin());
}

qint64 TMemIndex::PositionOf(qint64 recNo) const
{
    if (recNo < 1 || recNo > qint64(FIn.size()) || !FIn[size_t(recNo - 1)])
        return -1;
    const qint64 position = SlotPosition(recNo);
    return position < Count() && RecNoAt(position) == recNo ? position : -1;
}

qint64 TMemIndex::PositionNear(qint64 recNo) const
{
    if (recNo < 1 || recNo > qint64(FIn.size()))
        return 0;
    return SlotPosition(recNo);
}

void TMemIndex::Update(qint64 recNo, const char *record)
{
    if (recNo > qint64(FIn.size())) {
        FKeys.Resize(size_t(recNo) * size_t(FKeyLength), ' ');
        FIn.resize(size_t(recNo), 0);
    }
    std::vector<char> key(static_cast<size_t>(FKeyLength), ' ');
    const bool in = RecordKey(recNo, record, key.data());
    char *slot = FKeys.data() + size_t(recNo - 1) * FKeyLength;
    const bool wasIn = FIn[size_t(recNo - 1)];
    if (wasIn == in && (!in || std::memcmp(slot, key.data(), key.size()) == 0))
        return;
    if (wasIn)
        Leave(recNo);
    // A record leaving the index keeps its last key, so a cursor on it still knows its place.
    if (in)
        std::memcpy(slot, key.data(), key.size());
    FIn[size_t(recNo - 1)] = in;
    if (in)
        Join(recNo);
    ++FGeneration;
}

void TMemIndex::Leave(qint64 recNo)
{
    const qint64 position = PositionOf(recNo);
    if (position < 0)
        return;
    FOrder.erase(FOrder.begin() + position);
    if (!FUnique)
        return;
    // The next record of the same key stands for it now.
    const char *key = StoredKey(recNo);
    const qint64 count = qint64(FIn.size());
    for (qint64 other = 1; other <= count; ++other) {
        if (other != recNo && FIn[size_t(other - 1)] && std::memcmp(StoredKey(other), key, size_t(FKeyLength)) == 0) {
            FOrder.insert(FOrder.begin() + position, quint32(other));
            return;
        }
    }
}

void TMemIndex::Join(qint64 recNo)
{
    const char *key = StoredKey(recNo);
    const int length = FKeyLength;
    if (FUnique) {
        auto it = std::lower_bound(FOrder.begin(), FOrder.end(), key,
                                   [&](quint32 a, const char *wanted) { return Compare(StoredKey(a), wanted, length) < 0; });
        if (it == FOrder.end() || Compare(StoredKey(*it), key, length) != 0)
            FOrder.insert(it, quint32(recNo));
        else if (*it > recNo)
            *it = quint32(recNo);
        return;
    }
    auto it = std::upper_bound(FOrder.begin(), FOrder.end(), quint32(recNo), [&](quint32 target, quint32 a) {
        const int c = Compare(key, StoredKey(a), length);
        return c != 0 ? c < 0 : target < a;
    });
    FOrder.insert(it, quint32(recNo));
}

bool TMemIndex::Renumber(qint64 from, qint64 to, const char *record)
{
    const qint64 count = qint64(FIn.size());
    if (FUsesRecNo || from < 0 || from > count || to < 0 || to > count - (from > 0 ? 1 : 0) + 1 || (from == 0 && to == 0))
        return false;
    const size_t length = size_t(FKeyLength);
    // The new record's key first: nothing has changed yet should it fail.
    std::vector<char> key(length, ' ');
    const bool in = to > 0 && RecordKey(to, record, key.data());
    if (from > 0) {
        if (FIn[size_t(from - 1)])
            Leave(from);
        FKeys.Remove(size_t(from - 1), length);
        FIn.erase(FIn.begin() + (from - 1));
        const quint32 left = quint32(from);
        for (quint32 &recNo : FOrder)
            recNo -= recNo > left ? 1 : 0;
    }
    if (to > 0) {
        const quint32 came = quint32(to);
        for (quint32 &recNo : FOrder)
            recNo += recNo >= came ? 1 : 0;
        FKeys.Insert(size_t(to - 1), key.data(), length);
        FIn.insert(FIn.begin() + (to - 1), in ? 1 : 0);
        if (in)
            Join(to);
    }
    ++FGeneration;
    return true;
}

QByteArray TMemIndex::SearchKey(const QVariantList &values) const
{
    using KP = TExpression::TKeyPart;
    QByteArray key;
    const int count = qMin<int>(int(values.size()), PartCount());
    for (int i = 0; i < count; ++i) {
        const TPart &part = FParts[size_t(i)];
        const QVariant &value = values[i];
        char buffer[8];
        if (part.Expr.Kind == TExprValue::Number) {
            bool ok = value.isValid();
            double number = 0;
            if (ok)
                number = value.typeId() == QMetaType::QString ? value.toString().trimmed().toDouble(&ok) : value.toDouble(&ok);
            if (value.isValid() && !ok)
                throw EDBEngineError(TDbErrorCode::InvalidValue,
                                     QStringLiteral("\"%1\" is not a valid key value for index %2.").arg(value.toString(), FName),
                                     FFile.FileName());
            EncodeSortableDouble(number, buffer);
            key.append(buffer, 8);
            continue;
        }
        if (part.Expr.Kind == TExprValue::Date) {
            QVariant dateValue = value;
            if (value.typeId() == QMetaType::QString)
                dateValue = DateFromText(value.toString());
            EncodeSortableDouble(MemIndexDetail::DateNumber(dateValue), buffer);
            key.append(buffer, 8);
            continue;
        }
        QString text;
        if (part.Expr.Form == KP::StrField && value.typeId() != QMetaType::QString)
            text = TExpression::FormatStr(value.toDouble(), part.Width, part.Expr.StrDecimals);
        else if (part.Expr.Form == KP::DtosField && (value.typeId() == QMetaType::QDate || value.typeId() == QMetaType::QDateTime))
            text = value.toDate().toString(QStringLiteral("yyyyMMdd"));
        else if (value.typeId() == QMetaType::Bool)
            text = value.toBool() ? QStringLiteral("T") : QStringLiteral("F");
        else
            text = value.toString();
        if (part.Expr.Form == KP::UpperField || part.Upper)
            text = text.toUpper();
        QByteArray bytes;
        if (!FFile.CodePage().Encode(text, bytes))
            throw EDBEngineError(TDbErrorCode::InvalidValue,
                                 QStringLiteral("The key value \"%1\" has characters the table's code page can not hold.").arg(text),
                                 FFile.FileName());
        if (bytes.size() > part.Width && i == count - 1 && i < PartCount() - 1) {
            // One text for several parts: it is the leading bytes of the whole key.
            key.append(bytes.left(FKeyLength - part.Offset));
            break;
        }
        key.append(bytes.left(part.Width));
        key.append(QByteArray(part.Width - qMin<int>(int(bytes.size()), part.Width), ' '));
    }
    return key;
}

int TMemIndex::CompareAt(qint64 position, const QByteArray &key) const
{
    return Compare(KeyAt(position), key.constData(), int(key.size()));
}

qint64 TMemIndex::LowerBound(const QByteArray &key) const
{
    return Bound(key, false);
}

qint64 TMemIndex::UpperBound(const QByteArray &key) const
{
    return Bound(key, true);
}

// The first position whose key is not before `key` (`after`: after it).
qint64 TMemIndex::Bound(const QByteArray &key, bool after) const
{
    qint64 low = 0;
    qint64 high = Count();
    while (low < high) {
        const qint64 mid = (low + high) / 2;
        const int c = CompareAt(mid, key);
        if (c < 0 || (after && c == 0))
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

#include "tickets/TicketModel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace TicketJoinImpl {

// Upper case without the blanks and control characters at either end.
QString Normalised(const QString &text)
{
    qsizetype first = 0, last = text.size();
    while (first < last && text[first].unicode() <= u' ')
        ++first;
    while (last > first && text[last - 1].unicode() <= u' ')
        --last;
    return QStringView(text).sliced(first, last - first).toString().toUpper();
}

// A sub-line text compared without its numbers: seat, table and course numbers differ between
// otherwise equal remarks.
QString TextWithoutNumbers(const QString &text)
{
    QString result = Normalised(text);
    result.replace(u'-', u' ');
    return Normalised(TCustomTicketItem::StringReplaceNumbers(result, u' '));
}

bool SameName(const TCustomTicketItem &a, const TCustomTicketItem &b)
{
    return a.c_Name == b.c_Name || Normalised(a.c_Name) == Normalised(b.c_Name);
}

// How many units of the line each unit of its sub-lines stands for: |quantity| over the sum of
// the sub-lines' |quantities|. None when a sub-line is a remark or a course change, or the sum is
// not above 0.
class TRatio {
public:
    explicit TRatio(const TCustomTicketItem &line)
    {
        std::int64_t sum = 0;
        for (int i = 0; i < line.GetCount(); ++i) {
            const TCustomTicketItem *sub = line.GetItems(i);
            if (sub->n_Code == N_CODE_REMARK || sub->n_Code == N_CODE_CHANGE_COURSE)
                return;
            sum += std::abs(std::int64_t(sub->n_Qty));
        }
        if (sum <= 0)
            return;
        FNumerator = std::abs(std::int64_t(line.n_Qty));
        FDenominator = sum;
    }
    bool AtLeastOne() const { return FDenominator > 0 && FNumerator >= FDenominator; }
    bool operator==(const TRatio &other) const
    {
        if (FDenominator == 0 || other.FDenominator == 0)
            return FDenominator == other.FDenominator;
        return __int128(FNumerator) * other.FDenominator == __int128(other.FNumerator) * FDenominator;
    }

private:
    std::int64_t FNumerator = 0;
    std::int64_t FDenominator = 0;   // 0: no ratio
};

// Whether `line` has a sub-line standing for `c`: the same product, the same remark text or,
// for any other line, the same name.
bool HasCounterpart(const TCustomTicketItem &line, const TCustomTicketItem &c)
{
    for (int i = 0; i < line.GetCount(); ++i) {
        const TCustomTicketItem *t = line.GetItems(i);
        if (c.IsProduct() ? t->n_PLU == c.n_PLU : c.GetIsRemark() ? t->c_Text == c.c_Text : t->c_Name == c.c_Name)
            return true;
    }
    return false;
}

bool AllHaveCounterparts(const TCustomTicketItem &of, const TCustomTicketItem &among)
{
    for (int i = 0; i < of.GetCount(); ++i)
        if (!HasCounterpart(among, *of.GetItems(i)))
            return false;
    return true;
}

// The name of the first direct course-change sub-line, empty when there is none.
QString CourseName(const TCustomTicketItem &line)
{
    const TCustomTicketItem *change = line.FindSubitem(N_CODE_CHANGE_COURSE);
    return change ? change->c_Name : QString();
}

bool SameDay(TDateTime a, TDateTime b)
{
    return std::trunc(a) == std::trunc(b);
}

// The amounts a joined line takes over from the line folded into it.
void AddAmounts(TCustomTicketItem &to, const TCustomTicketItem &from)
{
    to.n_Price += from.n_Price;
    to.n_TotalPrice += from.n_TotalPrice;
    to.n_Discount += from.n_Discount;
    to.n_ProductDiscount += from.n_ProductDiscount;
    to.n_TicketDiscount += from.n_TicketDiscount;
    to.n_ClientDiscount += from.n_ClientDiscount;
    to.n_PromoDiscount += from.n_PromoDiscount;
    if (to.n_PromoType == 3)
        to.n_PromoPercent += from.n_PromoPercent;
    to.FOrderNumber = std::max(to.FOrderNumber, from.FOrderNumber);
}

// Quantities add up in 32 bits, wrapping around as the tills count.
void AddQty(std::int32_t &to, std::int32_t from)
{
    to = std::int32_t(std::uint32_t(to) + std::uint32_t(from));
}

bool OwnerHasPromoType3(const TCustomTicketItem &line)
{
    return line.FOwner && line.FOwner->n_PromoType == 3;
}

} // namespace TicketJoinImpl

using namespace TicketJoinImpl;

QString TCustomTicketItem::StringReplaceNumbers(const QString &Text, QChar Char)
{
    QString result = Text;
    for (QChar &c : result)
        if (c >= u'0' && c <= u'9')
            c = Char;
    return result;
}

bool TCustomTicketItem::CmpTicketItem(const TCustomTicketItem *A, const TCustomTicketItem *B) const
{
    return A->n_PLU == B->n_PLU && A->n_UnitPrice == B->n_UnitPrice && A->CourseId == B->CourseId
        && SameName(*A, *B) && (A->c_Text == B->c_Text || TextWithoutNumbers(A->c_Text) == TextWithoutNumbers(B->c_Text));
}

bool TCustomTicketItem::ChangeCourseSameCourse(const TCustomTicketItem *S) const
{
    const QString mine = CourseName(*this);
    const QString theirs = CourseName(*S);
    return mine.isEmpty() || theirs.isEmpty() || mine == theirs;
}

bool TCustomTicketItem::CanJoinItem(const TCustomTicketItem *Src) const
{
    const TCustomTicketItem &s = *Src;
    if (n_Code == N_CODE_NOT_REMARK || !(s.IsProduct() || s.n_Code == N_CODE_QTY_SET_PROMO))
        return false;
    if (GetNoJoin() || s.GetNoJoin())
        return false;
    if (n_PLU != s.n_PLU || n_UnitPrice != s.n_UnitPrice)
        return false;
    if (CourseId != s.CourseId && !ChangeCourseSameCourse(Src))
        return false;
    if (n_PromoID != s.n_PromoID || n_PromoType != s.n_PromoType || n_DiscPerc != s.n_DiscPerc
        || n_WhosPro != s.n_WhosPro)
        return false;
    if (n_Ticket != 0 && FOrderId != s.FOrderId)
        return false;
    if (!SameDay(d_DateTime, s.d_DateTime))
        return false;
    // A return takes back only what the sale had: each of its sub-lines must be on the other line.
    if (s.n_Qty < 0) {
        if (!AllHaveCounterparts(s, *this))
            return false;
    } else if (n_Qty < 0) {
        if (!AllHaveCounterparts(*this, s))
            return false;
    }
    return GetDepth() <= 1;
}

bool TCustomTicketItem::DifferentMultipleItems(const TCustomTicketItem *S, bool TakePromoIntoAccount) const
{
    // Lines of a promotion of this kind go together only as sales or as returns.
    if (TakePromoIntoAccount && n_PromoType == 3 && !((n_Qty < 0 && S->n_Qty < 0) || (n_Qty > 0 && S->n_Qty > 0)))
        return true;
    int equal = 0;
    for (const auto &mine : FItemList) {
        for (const auto &theirs : S->FItemList) {
            if (CmpTicketItem(mine.get(), theirs.get())) {
                ++equal;
                break;
            }
        }
    }
    const TRatio ratioT(*this), ratioS(*S);
    if ((FItemList.empty() && ratioS.AtLeastOne()) || (S->FItemList.empty() && ratioT.AtLeastOne())
        || (ratioT.AtLeastOne() && ratioS.AtLeastOne()))
        return false;
    return !(equal == GetCount() && GetCount() == S->GetCount() && ratioT == ratioS);
}

bool TCustomTicketItem::Join(TCustomTicketItem *S, bool, bool HasOwner, bool)
{
    if (!CanJoinItem(S))
        return false;
    if (!(HasOwner || !FOwner || (FOwner == S->FOwner && FOwner->n_PromoType != 3)))
        return false;
    if (!JoinSubItems(S))
        return false;
    AddQty(n_Qty, S->n_Qty);
    AddAmounts(*this, *S);
    n_Job_Cost += S->n_Job_Cost;
    n_MenuPrice += S->n_MenuPrice;
    SetAutoQty(int(std::int64_t(GetAutoQty()) + S->GetAutoQty()));
    return true;
}

bool TCustomTicketItem::JoinSubItems(const TCustomTicketItem *S)
{
    if (FItemList.empty() && S->FItemList.empty())
        return true;
    bool joined = false;
    if (!DifferentMultipleItems(S, !OwnerHasPromoType3(*this))) {
        joined = S->FItemList.empty();
        for (size_t i = 0; i < S->FItemList.size(); ++i) {
            const TCustomTicketItem &sub = *S->FItemList[i];
            if (sub.IsProduct()) {
                JoinProductSubItem(sub);
                joined = true;
            } else if (sub.n_Code == N_CODE_REMARK || sub.n_Code == N_CODE_CHANGE_COURSE) {
                joined = true;
            } else if (sub.n_Code == N_BARCODE) {
                // A scanned set brings its products along as they are; the ones before the
                // barcode were folded in already.
                for (size_t j = i + 1; j < S->FItemList.size(); ++j)
                    if (S->FItemList[j]->IsProduct())
                        AddCopyOf(*S->FItemList[j], false);
                joined = true;
                break;
            }
        }
    }
    // Empty remark and course-share marks are dropped, whether or not the lines were joined.
    for (int i = GetCount() - 1; i >= 0; --i) {
        TCustomTicketItem *sub = FItemList[size_t(i)].get();
        if (sub->n_Qty == 0 && (sub->n_Code == N_CODE_NOT_REMARK || sub->n_Code == N_CODE_NOT_CHANGE_COURSE))
            Remove(sub);
    }
    return joined;
}

void TCustomTicketItem::JoinProductSubItem(const TCustomTicketItem &S)
{
    TCustomTicketItem *x = nullptr;
    for (const auto &sub : FItemList) {
        if (sub->n_PLU == S.n_PLU && sub->n_UnitPrice == S.n_UnitPrice && SameName(*sub, S)) {
            if (!sub->DifferentMultipleItems(&S, false))
                x = sub.get();
            break;
        }
    }
    if (!x) {
        AddCopyOf(S, true);
        return;
    }
    if (x->n_Code != N_CODE_CHANGE_COURSE)
        AddQty(x->n_Qty, S.n_Qty);
    AddAmounts(*x, S);
    std::vector<const TCustomTicketItem *> unmatched;
    for (const auto &theirs : S.FItemList) {
        bool matched = false;
        for (const auto &mine : x->FItemList) {
            if (CmpTicketItem(mine.get(), theirs.get())) {
                matched = true;
                if (mine->n_Code == N_CODE_NOT_CHANGE_COURSE)
                    AddQty(mine->n_Qty, theirs->n_Qty);
            }
        }
        if (!matched)
            unmatched.push_back(theirs.get());
    }
    for (const TCustomTicketItem *theirs : unmatched)
        x->AddCopyOf(*theirs, true);
}

void TCustomTicketItem::AddCopyOf(const TCustomTicketItem &Source, bool NoJoin)
{
    auto copy = CreateOfSameClass();
    copy->Assign(Source);
    Add(std::move(copy), NoJoin);
}

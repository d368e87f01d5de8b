#include "foundation/Masks.h"

namespace {

char16_t FoldMaskChar(QChar c)
{
    return c.toCaseFolded().unicode();
}

} // namespace

TMask::TMask(const QString &mask) : FText(mask)
{
    for (qsizetype i = 0; i < mask.size(); ++i) {
        const QChar c = mask[i];
        TElement element;
        if (c == u'*') {
            // A run of stars is one star.
            if (!FElements.empty() && FElements.back().Kind == TElement::AnyRun)
                continue;
            element.Kind = TElement::AnyRun;
        } else if (c == u'?') {
            element.Kind = TElement::AnyOne;
        } else if (c == u'[') {
            element.Kind = TElement::Set;
            qsizetype at = i + 1;
            if (at < mask.size() && mask[at] == u'!') {
                element.Negated = true;
                ++at;
            }
            bool closed = false;
            while (at < mask.size()) {
                if (mask[at] == u']') {
                    closed = true;
                    break;
                }
                char16_t low = FoldMaskChar(mask[at]), high = low;
                if (at + 2 < mask.size() && mask[at + 1] == u'-' && mask[at + 2] != u']') {
                    high = FoldMaskChar(mask[at + 2]);
                    at += 2;
                }
                element.Ranges.emplace_back(std::min(low, high), std::max(low, high));
                ++at;
            }
            if (!closed)
                throw EMaskError(QStringLiteral("'%1' is an invalid mask at (%2)").arg(mask).arg(i + 1));
            i = at;
        } else {
            element.Char = FoldMaskChar(c);
        }
        FElements.push_back(std::move(element));
    }
}

bool TMask::TElement::Accepts(char16_t folded) const
{
    switch (Kind) {
    case Literal: return folded == Char;
    case AnyOne: return true;
    case Set: {
        bool inside = false;
        for (const auto &[low, high] : Ranges)
            if (folded >= low && folded <= high) {
                inside = true;
                break;
            }
        return inside != Negated;
    }
    case AnyRun: break;
    }
    return false;
}

bool TMask::Matches(QStringView text) const
{
    // The usual walk with one point to come back to: the last star, and where its run would end.
    size_t element = 0;
    qsizetype at = 0;
    size_t starElement = size_t(-1);
    qsizetype starAt = 0;
    while (at < text.size()) {
        if (element < FElements.size() && FElements[element].Kind == TElement::AnyRun) {
            starElement = element++;
            starAt = at;
            continue;
        }
        if (element < FElements.size() && FElements[element].Accepts(FoldMaskChar(text[at]))) {
            ++element;
            ++at;
            continue;
        }
        if (starElement == size_t(-1))
            return false;
        // The star takes one more character.
        element = starElement + 1;
        at = ++starAt;
    }
    while (element < FElements.size() && FElements[element].Kind == TElement::AnyRun)
        ++element;
    return element == FElements.size();
}

bool MatchesMask(QStringView text, const QString &mask)
{
    return TMask(mask).Matches(text);
}

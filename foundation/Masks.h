#pragma once
#include "platform/os/Exception.h"

#include <QString>
#include <vector>

// A mask that can not be read: a "[" without its "]".
class EMaskError : public Exception {
public:
    using Exception::Exception;
};

// A file-name style wildcard mask, matched against a whole text without regard to case: "*" any
// run of characters, "?" any one character, "[abc]" one of a set, "[a-z]" one of a range, "[!a-z]"
// any character outside the set. Every other character stands for itself, so "1.5+(x)" matches
// only that text. Read once, matched many times.
class TMask {
public:
    // Throws EMaskError for a set that is not closed.
    explicit TMask(const QString &mask);
    bool Matches(QStringView text) const;
    const QString &Text() const { return FText; }

private:
    struct TElement {
        enum Kind : char { Literal, AnyRun, AnyOne, Set } Kind = Literal;
        bool Negated = false;
        char16_t Char = 0;                                // Literal, case-folded
        std::vector<std::pair<char16_t, char16_t>> Ranges; // Set, case-folded bounds
        bool Accepts(char16_t folded) const;
    };
    QString FText;
    std::vector<TElement> FElements;
};

// Whether `text` matches `mask` (TMask); throws EMaskError for a mask that can not be read.
bool MatchesMask(QStringView text, const QString &mask);

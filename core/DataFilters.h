#pragma once
#include <QString>
#include <QStringList>

// The base of every filter a filter controller owns; Reset clears what the frames wrote into it.
class TtrDataFilter {
public:
    TtrDataFilter() = default;
    virtual ~TtrDataFilter() = default;
    TtrDataFilter(const TtrDataFilter &) = delete;
    TtrDataFilter &operator=(const TtrDataFilter &) = delete;
    virtual void Reset() {}
};

// Search words separated by "*": a text passes when it holds every word, in order, without overlap.
class TSearchStringFilterItem {
public:
    QString SearchString() const { return FSearchString; }
    void SetSearchString(const QString &value);
    bool Active() const { return !FSearchString.isEmpty(); }
    bool Accept(const QString &text) const;

private:
    QString FSearchString;
    QStringList FWords;
};

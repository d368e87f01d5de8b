#pragma once
#include "foundation/qBaseClasses.h"

#include <QList>

class TQIniFile;

// One concept (a kind of outlet grouping stations): ID is its number, Name its name.
class TConcept : public TqTreeObject {};

// Concepts in ID order, with the bit numbers (concept number - 1) of the listed concepts.
class TConceptList : public TqObjectList {
public:
    TConceptList();
    TConcept *Concepts(int index) const { return static_cast<TConcept *>(Items(index)); }
    // The highest concept number; 0 for an empty list.
    int MaxConceptId() const;
    void CreateBitMask();
    void UpdateBitMask() { CreateBitMask(); }
    // Replaces the list with copies of the concepts of `source` (number and name), in its order.
    void Assign(const TConceptList &source);

    QList<int> ConceptIdBitMask;
};

// The complete concept list with, per concept, its position in the current user's list (-1
// where the user's list does not hold it).
class TCompleteConceptList : public TConceptList {
public:
    void Copy(const TConceptList &source);
    int ArrListRef(int index) const { return FArrListRef.value(index, -1); }
    void SetArrListRef(int index, int position);
    // Every reference back to -1, and the complete list out of use.
    void ResetListRefs();
    bool UseCompleteList() const { return FUseCompleteList; }
    void SetUseCompleteList(bool value) { FUseCompleteList = value; }

private:
    QList<int> FArrListRef;
    bool FUseCompleteList = false;
};

// Fills the list from section CONCEPTS of Sales.ini: each name with its number as value; a number
// met again keeps the first name. Any error is passed on with the prefix
// "Cannot load concepts from sales.ini. Reason: ".
void LoadConcepts(TQIniFile &ini, TConceptList &list);

// The program's concept list (reduced for a regional user or a location) and the complete list;
// empty until the data module loads them from Sales.ini. Main thread only.
TConceptList &ConceptList();
TCompleteConceptList &CompleteConceptList();

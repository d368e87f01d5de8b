#pragma once

class TField;
class TTable;

// Small helpers over tables for the client database's own upkeep.

// Copies a value: Null stays Null, a 64-bit integer goes over as one (no loss through a double).
void zrSetFieldValue(const TField &source, TField &dest);
// Appends every record of `source` to `dest`, fields matched by name; a destination field the
// source lacks stays empty. Opens both tables when closed (they stay open). Raises the table
// layer's errors; the records copied before one stay.
void CopyDataSet(TTable &dest, TTable &source);
// Puts the current record in edit mode at once; false when that fails (another program holds it).
bool zrEditRecord(TTable &dataSet);
// Posts the current record; false when that fails (the table stays in the state the failure left).
bool zrPostRecord(TTable &dataSet);

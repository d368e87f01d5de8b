#pragma once
#include "foundation/Money.h"

#include <QString>
#include <QVariant>

class TField;
class TTable;

// Field access by position (0-based, in the table's field order). Nothing here raises: a field
// that does not exist or cannot be read gives the neutral value.
TField *GetField(TTable &table, int index);
void SetFieldValue(TTable &table, int index, const QVariant &value);
int GetAsInteger(TTable &table, int index);
bool GetAsBoolean(TTable &table, int index);
double GetAsFloat(TTable &table, int index);
// A day number (days since 30 December 1899, time of day as fraction).
double GetAsDateTime(TTable &table, int index);
Money GetAsCurrency(TTable &table, int index);
QString GetAsString(TTable &table, int index);

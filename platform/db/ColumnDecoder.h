#pragma once
#include <QDate>
#include <QString>

class TCodePage;

// A field's decoding resolved once, when its table opens: where the field lies in a record, its
// width, its code page and the parser for each kind of read, so that a scan reads a value with one
// direct call and no look-up of the field or switch on its type. A reader that is null, or that
// returns false (a value that is not well formed), leaves the read to the table file's general
// path, which gives the same value or raises the error.
struct TColumnDecoder {
    int Offset = 0;
    int Length = 0;
    int Decimals = 0;
    const TCodePage *CodePage = nullptr;
    bool (*Integer)(const TColumnDecoder &, const char *record, qint64 &value) = nullptr;
    bool (*Float)(const TColumnDecoder &, const char *record, double &value) = nullptr;
    bool (*CurrencyRaw)(const TColumnDecoder &, const char *record, qint64 &value) = nullptr;
    bool (*Text)(const TColumnDecoder &, const char *record, QString &into) = nullptr;
    bool (*Date)(const TColumnDecoder &, const char *record, QDate &value) = nullptr;
    bool (*Boolean)(const TColumnDecoder &, const char *record, bool &value) = nullptr;
};

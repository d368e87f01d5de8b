#pragma once
#include "foundation/qBaseClasses.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

// A product's texts in one language (ID the product number, Name the translated name), or, in
// the language list, one language (ID and name).
class TDescriptObject : public TqObject {
public:
    QString Longname;
    QString Descr;
};

// The languages of the client database (language.db) and, for the chosen one, the translated
// long names and descriptions of the products (rtProdDiscr.dbf of the retail folder). Both
// tables belong to other programs: a missing or damaged one gives no languages or no
// translations, with the error logged.
class TProductDescription : public TqObjectList {
public:
    // The client and retail folders of the data module.
    TProductDescription();
    TProductDescription(const QString &clientPath, const QString &retailPath);
    ~TProductDescription() override;

    void LoadLanguages();
    int LanguageID() const { return FLanguageID; }
    // Reads the translations of that language when it is not the current one already.
    void SetLanguageID(int value);
    void LoadLocalizedDescr();

    // The product's translated long name (also when that is empty) when it has a row in the
    // current language, else `defaultDescr`.
    QString GetLocalizedProductName(int plu, const QString &defaultDescr);
    QString GetLocalizedProductDescription(int plu, const QString &defaultDescr);

    // The languages in table order, for a language chooser.
    const QStringList &Languages() const { return FLanguageNames; }
    const TDescriptObject *Language(int index) const;

private:
    TDescriptObject *Entry(int plu);

    int FLanguageID = -1;
    QString FClientPath, FRetailPath;
    QStringList FLanguageNames;
    std::vector<std::unique_ptr<TDescriptObject>> FLanguages;
};

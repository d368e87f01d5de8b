#pragma once
#include <QString>

class QObject;
class TFileDictionary;

// Class tests by name and the translation of what the general form translation leaves out.
class TTranslatorHelper {
public:
    // True when the object's class or one of its parents has that name, letter case aside, so a
    // class from another module with the same name counts.
    static bool IsClass(const QObject *object, const QString &className);
    // A header's section texts through the dictionary; the first texts seen are kept as the
    // source, so a header can be translated again after a language change. Other objects are left
    // to the form translation.
    static void TranslateComponent(const TFileDictionary &translator, QObject *component);
};

#pragma once
#include <QString>
#include <QStringList>

// The report designs a print dialog offers for one print job. A list file beside the designs,
// named after the default design with ".frl" for its extension, holds one "file = description"
// line per design, in the order offered; without a list (or with an empty one) the default
// design alone is offered when it exists. Each design is one file name inside the forms folder:
// a line naming another folder is left out and logged.
class TFormLoader {
public:
    // `formPath`: the forms folder; `formName`: the default design's file name, with extension.
    TFormLoader(const QString &formPath, const QString &formName);

    void LoadForms(const QString &formName);
    int GetCount() const { return int(FFormList.size()); }
    // The design's full path; empty for an index outside the list.
    QString GetFormFile(int index) const;
    // The description of each design, parallel to GetFormFile.
    const QStringList &Descriptions() const { return FDescList; }

private:
    QString FPath;
    QStringList FFormList;
    QStringList FDescList;
};

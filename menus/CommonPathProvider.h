#pragma once
#include <QString>

// The tills' folders as the menu classes see them. Each answer is a local folder path ending in
// '/', or empty when the installation does not set it.
class ICommonPathProvider {
public:
    virtual ~ICommonPathProvider() = default;
    virtual QString GetSalesDir() const = 0;
    // The menu-maker folder: the menu tables the tills share.
    virtual QString GetDoduZadodDir() const = 0;
    virtual QString GetResultsDir() const = 0;
};

// The folders of the data module (data, menu-maker and results folders of Sales.ini); all empty
// while there is no data module.
class TPevraneCommonData final : public ICommonPathProvider {
public:
    QString GetSalesDir() const override;
    QString GetDoduZadodDir() const override;
    QString GetResultsDir() const override;
};

// The program's one path provider; the folders are read from the data module at every call, so
// the answers follow a data module made later.
ICommonPathProvider &CommonPathProvider();

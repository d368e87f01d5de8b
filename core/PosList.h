#pragma once
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class TBusinessUnit;
class TPosList;
class TQIniFile;

// One station (till or back-office workstation) of the installation.
class TPosInfo {
public:
    int ID = 0;
    QString Name;
    int KbdN = 1;
    int PosPrice = 1;
    int ConceptID = -1;        // -1: no concept
    QString ConceptName;
    int BusinessID = 0;
    // The unit whose id is BusinessID; a station naming an unknown unit moves to unit 0 ("COMMON"
    // when missing). Remembered after the first call.
    TBusinessUnit *GetBusinessUnit();
    TBusinessUnit *BusinessUnit() { return GetBusinessUnit(); }

private:
    friend class TPosList;
    TPosList *FOwner = nullptr;
    TBusinessUnit *FBusinessUnit = nullptr;
};

class TBusinessUnit {
public:
    TBusinessUnit(TPosList &owner, int id, QString name) : ID(id), Name(std::move(name)), FOwner(owner) {}
    int ID = 0;
    QString Name;
    // The stations of the unit, in list order.
    QList<TPosInfo *> PosList() const;
    // The distinct concepts of its stations (ids above 0 with a name), in the order first met.
    QList<int> ConceptList() const;

private:
    TPosList &FOwner;
};

// The installation's stations, sorted by id, with the business units that group them.
class TPosList {
public:
    TPosList();
    ~TPosList();
    TPosList(const TPosList &) = delete;
    TPosList &operator=(const TPosList &) = delete;

    int Count() const { return int(FItems.size()); }
    TPosInfo *Items(int index) const { return FItems.at(std::size_t(index)).get(); }
    TPosInfo *Find(int id) const;
    // Removes the station; false when it is not listed.
    bool Remove(int id);

    std::vector<std::unique_ptr<TBusinessUnit>> Businesses;
    QList<int> PosIdBitMask;   // per station in list order, its bit number (id - 1)
    // The highest station id; 0 when the list is empty.
    int HiPos() const;
    // The station's name, or "Pos" followed by the id when it is not listed.
    QString PosName(int id) const;

    TBusinessUnit *CreateBusiness(int id, const QString &Name);
    TBusinessUnit *FindBusiness(int id) const;
    // Adds a station for every id above 0 that is not listed yet, then sorts and rebuilds the mask.
    void CreatePos(const QList<int> &List);
    QString BussinesUnitName(int ID);
    // Unit 0, created as the translated "COMMON" when missing.
    TBusinessUnit *CommonBusiness();
    bool HasPosBelongingToConcept(int id) const;
    bool HasPosBelongingToBusinessUnit(int id) const;
    // Removes every unit that no station belongs to.
    void UpdateBusinessUnits();
    void UpdateBitMask();
    // Fills each station from its section "POS<id>" (read only, nothing written back); the concept
    // names come from `conceptName` (empty for unknown concepts).
    void LoadPosSystems(TQIniFile &ini, const std::function<QString(int)> &conceptName = {});

private:
    std::vector<std::unique_ptr<TPosInfo>> FItems;
};

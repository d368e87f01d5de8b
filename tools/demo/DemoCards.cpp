#include "tools/demo/DemoCards.h"

#include "foundation/KeyGen.h"
#include "foundation/QBits.h"
#include "platform/db/Table.h"
#include "till-config/CardsInfo.h"
#include "till-config/StaffCardViewForm.h"
#include "till-config/StaffCards.h"

#include <QBuffer>
#include <QDate>
#include <QPainter>
#include <QPainterPath>

// A portrait in the photo booth's proportions: a face with hair over shoulders in a shirt.
QImage DemoPortrait(QRgb skin, QRgb hair, QRgb shirt)
{
    QImage image(120, 150, QImage::Format_RGB32);
    image.fill(QColor(0xDD, 0xE6, 0xEE));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgb(shirt));
    painter.drawEllipse(QRectF(10, 105, 100, 90));
    painter.setBrush(QColor::fromRgb(skin));
    painter.drawRect(QRectF(50, 90, 20, 20));
    painter.setBrush(QColor::fromRgb(hair));
    painter.drawEllipse(QRectF(30, 22, 60, 70));
    painter.setBrush(QColor::fromRgb(skin));
    painter.drawEllipse(QRectF(36, 36, 48, 60));
    painter.setBrush(QColor(0x30, 0x30, 0x30));
    painter.drawEllipse(QRectF(48, 58, 6, 5));
    painter.drawEllipse(QRectF(66, 58, 6, 5));
    painter.setPen(QPen(QColor(0xA0, 0x50, 0x50), 2));
    painter.drawArc(QRectF(52, 70, 16, 12), 200 * 16, 140 * 16);
    return image;
}

namespace DemoCardsDetail {

struct TDemoIdCard {
    int ID;
    const char *Code;
    int User;
    int Level;
    int Kinds;   // bit k: card type k + 1
    bool Deleted;
};

// Users 1 Owner, 2 Demo, 3 Kim of the demo's user tables.
const TDemoIdCard IdCards[] = {
    {1, "04A1B2C3D4", 1, 9, 0b001, false}, {2, "04A1B2C3D5", 1, 9, 0b010, false},
    {3, "0419E27F33", 2, 5, 0b001, false}, {4, "04C0FFEE01", 3, 2, 0b101, false},
    {5, "0400BADC0D", 3, 2, 0b001, true},
};

struct TDemoStaff {
    const char *CardID, *Name, *MidName, *Surname;
    int Group;
    int Discount;
    QRgb Skin, Hair, Shirt;   // the photo's colours; no photo when the shirt is 0
};

const TDemoStaff Staff[] = {
    {"ST-1001", "Marta", "", "Jansen", 1, 15, 0xFFE8BE9A, 0xFF5A3A22, 0xFF2F5D8A},
    {"ST-1002", "Tomas", "van", "Dijk", 1, 15, 0xFFD9A47E, 0xFF1E1E1E, 0xFF2F5D8A},
    {"ST-1003", "Lea", "", "Peeters", 2, 20, 0xFFF1CDB0, 0xFFC89B4A, 0xFF8A2F3D},
    {"ST-1004", "Jonas", "", "Willems", 2, 20, 0xFF9C6B4E, 0xFF101010, 0xFF8A2F3D},
    {"ST-1005", "Sofie", "Anna", "Claes", 3, 10, 0xFFEBC4A6, 0xFF7A4A2A, 0xFF3D7A3A},
    {"ST-1006", "Noah", "", "Maes", 3, 10, 0xFFE0B090, 0xFF3A2A1A, 0},
    {"ST-1007", "Emma", "", "De Smet", 0, 5, 0xFFF0D0B8, 0xFFA05A2A, 0xFF555555},
};

QImage Portrait(const TDemoStaff &person)
{
    return DemoPortrait(person.Skin, person.Hair, person.Shirt);
}

void WriteIdentificationCards(const QString &dataFolder)
{
    CreateCardTables(dataFolder);
    TTable types;
    types.SetDatabaseName(dataFolder);
    types.SetTableName(QStringLiteral("CARDTYPE.DBF"));
    types.Open();
    int typeID = 0;
    for (const char *name : {"Badge", "Key fob", "Wristband"}) {
        types.Append();
        types.FieldByName(QStringLiteral("N_ID")).SetAsInteger(++typeID);
        types.FieldByName(QStringLiteral("C_DESCRIPT")).SetAsString(QString::fromLatin1(name));
        types.Post();
    }
    TTable cards;
    cards.SetDatabaseName(dataFolder);
    cards.SetTableName(QStringLiteral("CARDS.DBF"));
    cards.Open();
    // The cashiers' cards open the front door lock (lock 1) only.
    TQBits locks(8);
    locks.Reset(0);
    locks.SetBit(0, true);
    QByteArray lockStream;
    QBuffer buffer(&lockStream);
    buffer.open(QIODevice::WriteOnly);
    locks.SaveToStream(buffer);
    int last = 0;
    for (const TDemoIdCard &card : IdCards) {
        cards.Append();
        cards.FieldByName(QStringLiteral("N_NR")).SetAsInteger(card.ID);
        cards.FieldByName(QStringLiteral("C_CARD_NR")).SetAsString(QString::fromLatin1(card.Code));
        cards.FieldByName(QStringLiteral("N_USER_NR")).SetAsInteger(card.User);
        cards.FieldByName(QStringLiteral("N_TYPE")).SetAsInteger(card.Level);
        cards.FieldByName(QStringLiteral("L_DELETED")).SetAsBoolean(card.Deleted);
        cards.FieldByName(QStringLiteral("N_CARD_TYP")).SetAsInteger(card.Kinds);
        cards.FieldByName(QStringLiteral("M_AUTO_VAL")).SetAsString(card.User == 3 ? QStringLiteral("$0000000000000003")
                                                                                   : QStringLiteral("$7FFFFFFFFFFFFFFF"));
        if (card.User == 3)
            cards.FieldByName(QStringLiteral("B_ACCESS")).SetAsBytes(lockStream);
        cards.Post();
        last = std::max(last, card.ID);
    }
    TKeyGen keys(dataFolder);
    keys.GenerateKey(KG_USER_CARD_ID);
    keys.AcceptKey(last);
    keys.Close();
}

void WriteStaffCards(const QString &dataFolder)
{
    CreateStaffTables(dataFolder);
    const int nextYearEnd = QDate::currentDate().year() + 1;
    const TStaffGroup groups[] = {
        {1, QStringLiteral("Kitchen crew"), 32, Money::FromInt(15), {}},
        {2, QStringLiteral("Bistro staff"), 32, Money::FromInt(20), QDate(nextYearEnd, 12, 31)},
        {3, QStringLiteral("Shop staff"), 32, Money::FromInt(10), {}},
    };
    TTable groupTable;
    groupTable.SetDatabaseName(dataFolder);
    groupTable.SetTableName(QStringLiteral("StaffGrp.DBF"));
    groupTable.Open();
    for (const TStaffGroup &group : groups) {
        groupTable.Append();
        groupTable.FieldByName(QStringLiteral("N_GROUP")).SetAsInteger(group.ID);
        groupTable.FieldByName(QStringLiteral("C_DESCRIPT")).SetAsString(group.Description);
        groupTable.FieldByName(QStringLiteral("N_FINACC")).SetAsInteger(group.AccountID);
        groupTable.FieldByName(QStringLiteral("N_DISCOUNT")).SetAsCurrencyRaw(group.Discount.Raw());
        if (group.ValidUntil.isValid())
            groupTable.FieldByName(QStringLiteral("D_VALID")).SetAsDate(group.ValidUntil);
        groupTable.Post();
    }
    TTable cards;
    cards.SetDatabaseName(dataFolder);
    cards.SetTableName(QStringLiteral("staffcrd.DBF"));
    cards.Open();
    int id = 0;
    for (const TDemoStaff &person : Staff) {
        cards.Append();
        cards.FieldByName(QStringLiteral("N_ID")).SetAsInteger(++id);
        cards.FieldByName(QStringLiteral("C_CARDID")).SetAsString(QString::fromLatin1(person.CardID));
        cards.FieldByName(QStringLiteral("C_NAME")).SetAsString(QString::fromLatin1(person.Name));
        cards.FieldByName(QStringLiteral("C_MIDNAME")).SetAsString(QString::fromLatin1(person.MidName));
        cards.FieldByName(QStringLiteral("C_SURNAME")).SetAsString(QString::fromLatin1(person.Surname));
        cards.FieldByName(QStringLiteral("N_GROUP")).SetAsInteger(person.Group);
        cards.FieldByName(QStringLiteral("N_DISCOUNT")).SetAsCurrencyRaw(Money::FromInt(person.Discount).Raw());
        cards.FieldByName(QStringLiteral("N_FINACC")).SetAsInteger(32);
        if (person.Group == 2)
            cards.FieldByName(QStringLiteral("D_VALID")).SetAsDate(QDate(nextYearEnd, 12, 31));
        if (person.Shirt)
            cards.FieldByName(QStringLiteral("M_PHOTO")).SetAsBytes(EncodeStaffPhoto(Portrait(person)));
        cards.Post();
    }
    TKeyGen keys(dataFolder);
    keys.GenerateKey(KG_STAFF_GROUP);
    keys.AcceptKey(3);
    keys.GenerateKey(KG_STAFF_CARD);
    keys.AcceptKey(id);
    keys.Close();
}

} // namespace DemoCardsDetail

void WriteDemoCards(const QString &dataFolder)
{
    DemoCardsDetail::WriteIdentificationCards(dataFolder);
    DemoCardsDetail::WriteStaffCards(dataFolder);
}

#include "tools/demo/DemoUserData.h"

#include "foundation/KeyGen.h"
#include "foundation/QBits.h"
#include "foundation/QImg.h"
#include "foundation/Recurr.h"
#include "till-config/UserInfo.h"

#include <QImage>
#include <QtEndian>

namespace DemoUserDataDetail {

// A passport-style picture: a plain background, a head and shoulders in the user's colour.
std::unique_ptr<TQImage> Portrait(QRgb background, QRgb colour)
{
    QImage image(96, 120, QImage::Format_RGB32);
    image.fill(background);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const int dx = x - 48, headY = y - 45, bodyY = y - 130;
            if (dx * dx + headY * headY < 22 * 22 || dx * dx + bodyY * bodyY < 45 * 45)
                image.setPixel(x, y, colour);
        }
    auto photo = std::make_unique<TQImage>();
    photo->Assign(image);
    return photo;
}

// Log-on allowed on every day from `from` to `to` o'clock.
void Schedule(TUserInfo &user, int from, int to)
{
    TRecurrence rule;
    rule.SetAccessTimeStart(from / 24.0);
    rule.SetAccessTimeEnd(to / 24.0);
    user.SetRecurrence(rule);
}

void Locks(TPersonnelGroup &record, const char *bits)
{
    TQBits locks;
    locks.SetAsString(QString::fromLatin1(bits));
    record.SetAccessBits(locks);
}

QByteArray Le32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

} // namespace DemoUserDataDetail

void WriteDemoUserData(const QString &dataFolder, const QString &accessFolder)
{
    using namespace DemoUserDataDetail;
    TPersonnelGroupList groups;
    groups.Load(dataFolder);
    const TPersonnelGroup *managers = groups.DBFindKey(1);

    // Regional managers: the managers' bar, but products may not be erased and users not added.
    TPersonnelGroup regional(3, QStringLiteral("Regional managers"), managers ? managers->NavBarStream : QByteArray(),
                             Le32(2) + Le32(11) + Le32(1u << 3) + QByteArray(2, '\0') + Le32(5) + Le32(1u << 1) +
                                 QByteArray(2, '\0'),
                             true, false);
    regional.GroupLevel = 60;
    regional.SetBinJobValidity(0b1);
    Locks(regional, "11111");
    TPersonnelGroupList::Save(dataFolder, regional);
    if (TPersonnelGroup *cashiers = groups.Find(2)) {
        Locks(*cashiers, "11");   // the shop's and the bistro's front doors
        TRecurrence rule;
        rule.SetAccessTimeStart(7 / 24.0);
        rule.SetAccessTimeEnd(22 / 24.0);
        cashiers->SetRecurrence(rule);
        TPersonnelGroupList::Save(dataFolder, *cashiers);
    }

    CreateUserAccessTable(accessFolder);
    TUserInfoList users;
    users.Load(dataFolder, accessFolder);
    TUserInfoList::Save(dataFolder, {4, QStringLiteral("Rita"), QStringLiteral("rita"), QString(), 3, false});
    users.Load(dataFolder, accessFolder);

    struct TPerson {
        int ID;
        const char *First, *Middle, *Last, *Place, *Phone;
        double Birth, Hire;
        const char *Salary;
        int Hours;   // 0: full time
        QRgb Background, Colour;
        int From, To;
        const char *Locks;
    };
    const TPerson people[] = {
        {1, "Olivia", "", "Wouters", "Ghent", "09 223 45 67", 27500, 40000, "4200.00", 0, 0xFFD8E4F0, 0xFF3A5A80, 6, 23, "11111"},
        {2, "Daan", "de", "Vries", "Ghent", "09 223 45 68", 33000, 43500, "2650.00", 0, 0xFFE8E0D0, 0xFF806040, 7, 22, "11110"},
        {3, "Kim", "", "Peeters", "Melle", "0470 12 34 56", 36500, 44800, "1480.50", 19, 0xFFE0F0E0, 0xFF407040, 7, 20, "11"},
        {4, "Rita", "", "Janssens", "Aalst", "0485 98 76 54", 29800, 42100, "3900.00", 0, 0xFFF0E0E8, 0xFF804060, 6, 22, "11101"},
    };
    for (const TPerson &person : people) {
        TUserInfo *user = users.Find(person.ID);
        if (!user)
            continue;
        user->FirstName = QString::fromUtf8(person.First);
        user->MiddleName = QString::fromUtf8(person.Middle);
        user->LastName = QString::fromUtf8(person.Last);
        user->Place = QString::fromUtf8(person.Place);
        user->Phone = QString::fromUtf8(person.Phone);
        user->CountryID = 1;
        user->BirthDate = person.Birth;
        user->HireDate = person.Hire;
        user->Salary = Money::Parse(QString::fromLatin1(person.Salary));
        user->Cost = Money::FromRaw(user->Salary.Raw() * 13 / 10);
        user->PartTime = person.Hours > 0;
        user->Hours = Money::FromInt(person.Hours);
        user->Photo = Portrait(person.Background, person.Colour);
        user->NewPhoto = true;
        Schedule(*user, person.From, person.To);
        Locks(*user, person.Locks);
        users.Save(*user);
    }

    TKeyGen keys(dataFolder);
    keys.GenerateKey(KG_USER_GROUP);
    keys.AcceptKey(3);
    keys.GenerateKey(KG_USER_ID);
    keys.AcceptKey(4);
    keys.Close();
}

#include "tools/demo/DemoClientDetails.h"

#include "clients/ClientTables.h"
#include "clients/tests/ClientTablesWriter.h"
#include "foundation/QImg.h"
#include "platform/db/Table.h"

#include <QBuffer>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <array>

namespace DemoClientDetailsDetail {

constexpr int FirstPerson = 1001, PhotoPersons = 60, DocumentPersons = 40;
constexpr int FirstCompany = 1261, LastCompany = 1300;

QByteArray Qmg(const QImage &image)
{
    TQImage picture;
    picture.Assign(image);
    picture.Compress();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    picture.SaveToStream(buffer);
    return buffer.data();
}

QString Initials(const QString &first, const QString &last)
{
    return QString(first.left(1) + last.left(1)).toUpper();
}

// A drawn portrait: shoulders, a head and the client's initials on a pastel background. The last
// photo of a client is lighter, as if taken on another day.
QImage Portrait(int id, const QString &initials, bool later)
{
    QImage image(120, 150, QImage::Format_RGB32);
    const QColor background = QColor::fromHsv((id * 47) % 360, 60, later ? 240 : 215);
    image.fill(background);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromHsv((id * 29) % 360, 120, 120));
    painter.drawEllipse(QRect(10, 100, 100, 90));
    const std::array<QColor, 4> skins = {QColor(241, 204, 177), QColor(224, 172, 138), QColor(198, 134, 94), QColor(141, 85, 54)};
    painter.setBrush(skins[size_t(id % 4)]);
    painter.drawEllipse(QRect(32, 28, 56, 70));
    painter.setBrush(QColor::fromHsv(25, 150, 40 + (id * 13) % 120));
    painter.drawChord(QRect(30, 22, 60, 50), 0, 180 * 16);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(18);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRect(0, 118, 120, 30), Qt::AlignCenter, initials);
    return image;
}

// The front and the back of an identity card.
std::array<QImage, 2> IdentityCard(int id, const QString &first, const QString &last, const QDate &birth, const QImage &photo)
{
    std::array<QImage, 2> sides;
    for (QImage &side : sides) {
        side = QImage(620, 230, QImage::Format_RGB32);
        side.fill(QColor(232, 240, 236));
    }
    QPainter front(&sides[0]);
    front.fillRect(QRect(0, 0, 620, 34), QColor(40, 90, 140));
    front.setPen(Qt::white);
    QFont font = front.font();
    font.setPixelSize(18);
    font.setBold(true);
    front.setFont(font);
    front.drawText(QRect(14, 0, 600, 34), Qt::AlignVCenter, QStringLiteral("IDENTITY CARD"));
    front.drawImage(QRect(16, 46, 120, 150), photo);
    front.setPen(QColor(30, 30, 30));
    font.setBold(false);
    font.setPixelSize(16);
    front.setFont(font);
    const QStringList lines = {QStringLiteral("Surname: %1").arg(last.toUpper()), QStringLiteral("Given names: %1").arg(first),
                               QStringLiteral("Born: %1").arg(birth.toString(QStringLiteral("dd.MM.yyyy"))),
                               QStringLiteral("Card number: %1-%2").arg(590 + id % 7).arg(id * 7919 % 10000000, 7, 10, QLatin1Char('0'))};
    for (int i = 0; i < lines.size(); ++i)
        front.drawText(160, 70 + 32 * i, lines[i]);
    front.end();
    QPainter back(&sides[1]);
    back.setPen(QColor(30, 30, 30));
    QFont mono(QStringLiteral("monospace"));
    mono.setPixelSize(18);
    back.setFont(mono);
    const QString name = QString(last.toUpper() + QStringLiteral("<<") + first.toUpper()).replace(u' ', u'<');
    back.drawText(20, 150, QStringLiteral("IDBEL%1<<<<<<<<<<<<<<<").arg(id, 9, 10, QLatin1Char('0')));
    back.drawText(20, 176, QStringLiteral("%1%2<<<<<<<<<<<").arg(birth.toString(QStringLiteral("yyMMdd"))).arg(id % 10));
    back.drawText(20, 202, (name + QString(30, u'<')).left(30));
    back.fillRect(QRect(20, 30, 580, 70), QColor(210, 220, 215));
    return sides;
}

void CreateDocumentTable(const QString &folder, const QList<std::pair<int, std::array<QByteArray, 2>>> &documents)
{
    if (documents.isEmpty())
        return;
    const QString tableName = ClientDocTableName(documents.first().first, false);
    CreateClientDocTable(folder, tableName, documents.first().first,
                         {documents.first().second[0], documents.first().second[1]});
    TTable table;
    table.SetDatabaseName(folder);
    table.SetTableName(tableName);
    table.Open();
    for (qsizetype i = 1; i < documents.size(); ++i) {
        table.Append();
        table.Fields(0).SetAsInteger(documents[i].first);
        table.Fields(1).SetAsBytes(documents[i].second[0]);
        table.Fields(2).SetAsBytes(documents[i].second[1]);
        table.Post();
    }
}

void WriteDocumentAccounts(const QString &retailFolder)
{
    TTable table;
    table.SetDatabaseName(retailFolder);
    table.SetTableName(QStringLiteral("rtClientAccounts.DBF"));
    table.FieldDefs().Add(QStringLiteral("CLIENTID"), ftInteger);
    for (const char *name : {"ORD_AMOUNT", "ORD_DISC", "DEL_AMOUNT", "DEL_DISC", "INV_AMOUNT", "INV_DISC", "INV_PURCH", "INV_OVER"})
        table.FieldDefs().Add(QString::fromLatin1(name), ftInteger);
    table.CreateTable();
    table.Open();
    // Orders and deliveries on the shop's sales, invoices with their purchases and internal use;
    // the bistro's caterers book on the bistro's accounts.
    for (int id = FirstCompany; id <= LastCompany; ++id) {
        const bool bistro = id % 3 == 0;
        const std::array<int, 8> accounts = {bistro ? 22 : 20, 21, bistro ? 23 : 20, 21, bistro ? 22 : 20, 21, bistro ? 31 : 30, 32};
        table.Append();
        table.FieldByName(QStringLiteral("CLIENTID")).SetAsInteger(id);
        for (int i = 0; i < 8; ++i)
            table.Fields(1 + i).SetAsInteger(accounts[size_t(i)]);
        table.Post();
    }
}

} // namespace DemoClientDetailsDetail

void WriteDemoClientDetails(const QString &clientsFolder, const QString &retailFolder)
{
    using namespace DemoClientDetailsDetail;
    const QStringList wines = {"Rioja", "Chablis", "Barolo", "Sancerre", "Port", "Riesling", "Chianti", "Cava"};
    const QStringList tables = {"Window", "Terrace", "Corner", "Bar", "By the fire"};
    const QStringList warehouses = {"Magazijnweg", "Industrielaan", "Havenstraat", "Dokkaai"};

    TTable clients;
    clients.SetDatabaseName(clientsFolder);
    clients.SetTableName(QStringLiteral("Cliens.DB"));
    clients.Open();
    QList<std::pair<int, std::array<QByteArray, 2>>> documents;
    for (clients.First(); !clients.Eof(); clients.Next()) {
        const int id = clients.FieldByName(QStringLiteral("ClientID")).AsInteger();
        const bool person = id >= FirstPerson && id < FirstPerson + PhotoPersons;
        const bool company = id >= FirstCompany && id <= LastCompany;
        const bool extras = id >= FirstPerson && id < FirstCompany && id % 4 == 0;
        if (!person && !company && !extras)
            continue;
        clients.Edit();
        const QString first = clients.FieldByName(QStringLiteral("Name")).AsString();
        const QString last = clients.FieldByName(QStringLiteral("Surnames")).AsString();
        if (person) {
            const QImage photo = Portrait(id, Initials(first, last), false);
            clients.FieldByName(QStringLiteral("FirstPhoto")).SetAsBytes(Qmg(photo));
            clients.FieldByName(QStringLiteral("CurrentPhoto")).SetAsBytes(Qmg(id % 3 == 0 ? Portrait(id, Initials(first, last), true) : photo));
            if (id < FirstPerson + DocumentPersons) {
                const auto sides = IdentityCard(id, first, last, clients.FieldByName(QStringLiteral("BirthDate")).AsDate(), photo);
                documents.append({id, {Qmg(sides[0]), Qmg(sides[1])}});
            }
        }
        if (person || extras) {
            // Parking card, wheelchair, favourite wine, table, allergies.
            clients.FieldByName(QStringLiteral("Int1")).SetAsInteger(id % 5 == 0 ? 1 : 0);
            clients.FieldByName(QStringLiteral("Int2")).SetAsInteger(id % 23 == 0 ? 1 : 0);
            clients.FieldByName(QStringLiteral("Str3")).SetAsString(wines[id % wines.size()]);
            if (id % 2 == 0)
                clients.FieldByName(QStringLiteral("Str4")).SetAsString(tables[id % tables.size()]);
            clients.FieldByName(QStringLiteral("Int5")).SetAsInteger(id % 7 == 0 ? 1 : 0);
        }
        if (company) {
            // Most companies take deliveries at their own address; some at a warehouse.
            const bool warehouse = id % 4 == 0;
            clients.FieldByName(QStringLiteral("DeliveryAddress"))
                .SetAsString(warehouse ? QStringLiteral("%1 %2").arg(warehouses[id % warehouses.size()]).arg(2 + id % 40)
                                       : clients.FieldByName(QStringLiteral("Street_nr")).AsString());
            clients.FieldByName(QStringLiteral("DeliveryPostCode")).SetAsString(clients.FieldByName(QStringLiteral("Post_Code")).AsString());
            clients.FieldByName(QStringLiteral("DeliveryPlace")).SetAsString(clients.FieldByName(QStringLiteral("City")).AsString());
            clients.FieldByName(QStringLiteral("DeliveryCountry")).SetAsInteger(clients.FieldByName(QStringLiteral("Country")).AsInteger());
            clients.FieldByName(QStringLiteral("FreeDeliveryLimit")).SetAsCurrencyRaw(qint64(150 + 50 * (id % 5)) * 10000);
            clients.FieldByName(QStringLiteral("BackOrderEnabled")).SetAsBoolean(id % 3 != 0);
        }
        clients.Post();
    }
    clients.Close();
    CreateDocumentTable(clientsFolder, documents);
    WriteDocumentAccounts(retailFolder);
}

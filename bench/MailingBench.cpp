/*
 * Times TTallricMailing::SendEMail for 10,000 generated clients and one HTML template. The clients
 * are built in memory and the template is written to the bench folder before the timed loop, so
 * the measured time holds the mailing alone. Each round's output folder is deleted with the clock
 * stopped, and the next round starts without the files of the last.
 */
#include "bench/BenchTables.h"
#include "clients/Client.h"
#include "clients/TallricMailingU.h"

#include <QCoreApplication>
#include <QDir>
#include <benchmark/benchmark.h>

namespace MailingBenchDetail {

// `count` clients in memory, as a selection holds them: names, addresses, e-mail, dates, figures.
std::unique_ptr<TClientList> MailingClients(int count)
{
    const QStringList first = {"Anna", "Bart", "Cor", "Els", "Jan", "Lotte", "Pieter", "Sofie"};
    const QStringList last = {"Peeters", "Janssens", "Maes", "Jacobs", "Mertens", "Willems", "Claes", "De Smet"};
    auto list = std::make_unique<TClientList>();
    list->BeginUpdate();
    for (int i = 1; i <= count; ++i) {
        TClient client;
        client.SetID(i);
        // The surname changes every seven clients and the first name with each one, so the two
        // lists pair up in varying ways: client 10 takes last[1] and first[2], Cor Janssens.
        client.SetName(last[(i / 7) % last.size()]);
        client.FFirstName = first[i % first.size()];
        client.FSex = i % 2;
        client.FAddress = QStringLiteral("Kerkstraat %1").arg(i % 200);
        client.FPostCode = QString::number(1000 + i % 8000);
        client.FPlace = QStringLiteral("Gent");
        client.FEMail = QStringLiteral("client%1@example.com").arg(i);
        client.FBirthdate = 25000 + i % 15000;
        client.FLastVisit = 46000.5 + i % 300;
        client.FVisitCount = i % 90;
        // The product is computed as int: 25,000,000 for client 10,000, and it still fits up to a
        // count of 858,993.
        client.FMoneyCredit = Money::FromRaw(i * 2500);
        list->AddCopy(client);
    }
    list->EndUpdate();
    return list;
}

// A newsletter of about 3 KB with a dozen placeholders.
QString MailingTemplate(const QString &folder)
{
    QByteArray text = "<html><head><title>News for Param_FullName</title></head><body>\r\n"
                      "<p>Dear Param_FirstName Param_ClientName,</p>\r\n"
                      "<p>Param_Address<br>Param_PostCode Param_Place</p>\r\n"
                      "<p>You visited us Param_VisitCount times, the last time on day Param_LastVisit;"
                      " your credit is Param_MoneyCredit. Client number Param_ClientID, born Param_Birthdate.</p>\r\n";
    // Filler without placeholders, which gives the text its bulk.
    for (int i = 0; i < 40; ++i)
        text += "<p>This month's menu, the wine tastings and the opening hours of the terrace and the shop.</p>\r\n";
    text += "<p>To stop these letters, write to us with Param_EMail.</p></body></html>\r\n";
    const QString path = folder + QStringLiteral("/newsletter.htm");
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(text);
    // The file is closed by its destructor as the function returns, so the template is fully
    // written before the mailing reads it.
    return path;
}

void BM_EmailMailing(benchmark::State &state)
{
    const auto clients = MailingClients(int(state.range(0)));
    const QString folder = BenchFolder(QStringLiteral("mailing"));
    const QString tpl = MailingTemplate(folder);
    const QString output = folder + QStringLiteral("/Output");
    for (auto _ : state) {
        // SendEMail gets a variable it can change, and the removal below uses it as the call left
        // it; a new copy each round keeps output itself unchanged.
        QString run = output;
        TTallricMailing::SendEMail(*clients, tpl, QStringLiteral("News for Param_FirstName"), run);
        state.PauseTiming();
        QDir(run).removeRecursively();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
// The count is fixed at three rounds, so 30,000 clients are handled in all.
BENCHMARK(BM_EmailMailing)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace MailingBenchDetail

int main(int argc, char **argv)
{
    // Made before the benchmarks run and destroyed after Shutdown, so the mailing has an
    // application object throughout.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

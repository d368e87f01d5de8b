/*
 * Builds a folder with a generated ticket schema, an ini file and the shipped form, then has the
 * printer prepare a small ticket from it. The schema's types are checked first; the preparation
 * must then show the expected bands without raising a message box.
 */
#include "tools/demo/DemoTicketPrint.h"

#include "core/MessageBoxes.h"
#include "foundation/qmTree.h"
#include "tickets/SchemaTicket.h"
#include "tickets/TicketModel.h"
#include "tickets/TicketPrinter.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// The demo's ticket definition types every view property and lets the shipped template print.
TEST(DemoTicketPrint, DefinitionPrintsTheShippedTemplate)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path() + u'/';
    WriteDemoTicketDefinition(folder);
    TqmTree tree;
    QString error;
    ASSERT_TRUE(ReadTicketSchema(folder + "TicketDef.xsd", tree, &error)) << error.toStdString();
    const TqmTreeItem *header = tree.FindItem("THeader");
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->FindItem("TicketNumber")->Tag, SCHEMA_INT);
    EXPECT_EQ(header->FindItem("TicketDateTime")->Tag, SCHEMA_DATETIME);
    EXPECT_EQ(tree.FindItem("TProductItem")->FindItem("TotalPrice")->Tag, SCHEMA_FLOAT);

    QFile ini(folder + "Sales.ini");
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[SALES]\r\n");
    ini.close();
    ASSERT_TRUE(QFile::copy(":/forms/TicketPrint.fr3", folder + "TicketPrint.fr3"));
    QStringList boxes;
    // The hook collects the message texts and answers 0 for each box. It captures a local list by
    // reference, so it must be removed before that list goes out of scope.
    MessageBoxes::SetHook([&boxes](MessageBoxes::TBoxKind, const QString &text, int) {
        boxes << text;
        return 0;
    });
    TCustomTicketContext ticket;
    ticket.Add(ticket.CreateItem(N_CODE_FIRSTLINE));
    auto soup = ticket.CreateItem(N_CODE_PRODUCT);
    soup->c_Name = "Soup";
    ticket.Add(std::move(soup));
    ticket.Add(ticket.CreateItem(N_CODE_LASTLINE));
    TTicketPrinter printer({folder, folder, folder, 1});
    EXPECT_TRUE(printer.Prepare(ticket));
    // The bands are compared as one joined string, so their order counts as well as their names.
    EXPECT_EQ(printer.ShownBands().join(','), "Header,ColumnHeads,ProductLine,Footer");
    MessageBoxes::SetHook({});
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
}

/*
 * Gives tests a temporary folder with filled promotion rule tables and the means to load, change
 * and check them. SetUp creates and fills the tables and sets the key counters, but loads nothing:
 * a test calls Load first, and the helpers that find or make rules, sets and lines work on the
 * engine it builds. What a save wrote is checked from outside the engine, either as raw bytes or
 * through a separate Python reader. A saver that logs its writes shows which records were written
 * and in what order.
 */
#pragma once
#include "foundation/KeyGen.h"
#include "platform/db/tests/DbTestUtil.h"
#include "platform/db/tests/HoldRecordLock.h"
#include "promotions/rules/PromoRuleEngine.h"
#include "promotions/rules/PromoRuleTables.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// An empty PROMOVALID.DBF (the stations of each promotion) in the folder.
inline void CreatePromoValidTable(const QString &folder)
{
    TFieldDefs fields;
    fields.Add(QStringLiteral("ID"), ftInteger);
    fields.Add(QStringLiteral("VALIDITY"), ftString, 64);
    TIndexDefs index;
    index.Add(QStringLiteral("ID"), QStringLiteral("ID"));
    DbTest::CreateTable(folder, QStringLiteral("PROMOVALID.DBF"), fields, 3, index);
}

namespace {
const QString RuleFile = QStringLiteral("rtPromoRule.DBF");
const QString SetFile = QStringLiteral("rtPromoRuleSet.DBF");
const QString LinesFile = QStringLiteral("rtPromoRuleSetLines.DBF");
const QString ExcludeFile = QStringLiteral("rtPromoRuleExcludeList.DBF");
const QString ItemsFile = QStringLiteral("rtPromoRuleExcludeListItems.DBF");
const QString TypeFile = QStringLiteral("rtPromoRuleType.DBF");
const QString OperatorFile = QStringLiteral("rtPromoRuleOperators.DBF");
// Built from the names above, so it has to stay below them: constants of one source file are
// initialised in the order they are written.
const QStringList AllFiles = {RuleFile, SetFile, LinesFile, ExcludeFile, ItemsFile, TypeFile, OperatorFile};
// An invalid QVariant. AddRows skips such a cell, which leaves the field blank instead of storing
// 0.
const QVariant Null;

// The counters of the writable tables start past the fixture's IDs: new objects get 501, 502 ...
constexpr int CounterStart = 500;

} // namespace

// The rule types and operators in the base language 1 and in language 3; the stored rules:
// set 1 holds rule 11 (amount of PLU 100 > 2), the nested set 2 (rule 21, a date range) and rule 13
// (ticket amount >= 20 without exclude list 70's lines). Line records are out of ID order; line
// 105 belongs to no stored set, so its rule 30 is held by nothing.
struct TRuleTables : ::testing::Test {
    // Members are destroyed from the bottom up: engine, module, key generator, then the folder, so
    // the files outlive the objects that work on them.
    QTemporaryDir Dir;
    std::unique_ptr<TKeyGen> KeyGen;
    std::unique_ptr<TDmPromoRuleModule> Module;
    std::unique_ptr<TPromoRuleEngine> Engine;

    void SetUp() override
    {
        CreatePromoRuleTables(Dir.path());
        // Cells go in by field position: ID, text, language. Type 4 has a text in languages 1 and
        // 3, while the text of type 13 in language 2 belongs to neither of the languages tested
        // here.
        AddRows(TypeFile, {{10, "rule set", 1}, {1, "ticket amount %O", 1}, {4, "amount of %N %O", 1},
                           {4, "Menge von %N %O", 3}, {13, "ticket date %O", 1}, {99, "a type nobody knows", 1},
                           {13, "other language", 2}});
        AddRows(OperatorFile, {{101, "or", 1}, {102, "and", 1}, {200, "...", 1}, {201, "is %V1", 1},
                               {202, "is more than %V1", 1}, {204, "is between %V1 and %V2", 1},
                               {205, "is at least %V1", 1}, {300, "...", 1}, {303, "days", 1},
                               {202, "ist mehr als %V1", 3}, {102, "und", 3}, {450, "out of every range", 1},
                               {50, "below every range", 3}});
        AddRows(ExcludeFile, {{70, "Drinks"}});
        // Items 71 and 72 belong to list 70. Item 73 names list 99, which is not stored.
        AddRows(ItemsFile, {{71, 70, 1, 1001}, {72, 70, 2, 5}, {73, 99, 1, 7}});
        AddRows(SetFile, {{1, "Lunch deal"}, {2, ""}, {3, "Weekend"}});
        // Row 12 is how a set nests: type 10 is "rule set" and its object 2 is the ID of the set.
        // The row is short, so its remaining fields stay blank. In row 11, operator 202 with value
        // 2 reads "is more than 2".
        AddRows(RuleFile, {{11, 4, 100, Null, Null, 202, 2, Null, Null},
                           {12, 10, 2},
                           {13, 1, 0, Null, Null, 205, 20, Null, 70},
                           {21, 13, 0, Null, Null, 204, 46000, 46030, Null},
                           {30, 4, 200, Null, Null, 201, 1, Null, Null},
                           {31, 4, 300, Null, Null, 201, 1, Null, Null}});
        AddRows(LinesFile, {{101, 11, 102, 1}, {104, 12, 101, 1}, {103, 21, 102, 2}, {102, 13, 102, 1},
                            {105, 30, 102, 99}, {106, 31, 102, 3}});
        CreateKeyGenTable(Dir.path());
        KeyGen = std::make_unique<TKeyGen>(Dir.path());
        for (const QString &file : {RuleFile, SetFile, LinesFile, ExcludeFile, ItemsFile}) {
            int def = 0;
            // AcceptKey names no table and goes with the GenerateKey just before it, so the two
            // calls must stay paired.
            KeyGen->GenerateKey(file, QStringLiteral("RetailDir"), def);
            KeyGen->AcceptKey(CounterStart);
        }
    }

    void AddRows(const QString &file, const std::vector<QVariantList> &rows)
    {
        auto table = DbTest::OpenTable(Dir.path(), file);
        for (const QVariantList &row : rows) {
            table->Append();
            // Rows may be shorter than the table; fields past the end of the row are not touched.
            for (int i = 0; i < row.size(); ++i)
                if (row[i].isValid())
                    table->Fields(i).SetValue(row[i]);
            table->Post();
        }
    }

    void Load(int languageId = 1)
    {
        // The old engine goes before the module, and both before new ones are made, so a second
        // Load starts from the tables alone. Pointers to rules or sets from an earlier Load are
        // dead afterwards. The key generator is kept, so numbering continues.
        Engine.reset();
        Module.reset();
        Module = std::make_unique<TDmPromoRuleModule>(languageId, Dir.path(), KeyGen.get());
        Engine = TRuleEngine::New<TPromoRuleEngine>();
        TPromoRuleLoader(Module.get(), Engine.get()).Load();
    }

    QByteArray Bytes(const QString &file) const
    {
        QFile f(QDir(Dir.path()).filePath(file));
        // A file that can not be opened gives an empty array, the same as an empty file.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    std::map<QString, QByteArray> Snapshot() const
    {
        std::map<QString, QByteArray> files;
        for (const QString &file : AllFiles)
            files[file] = Bytes(file);
        return files;
    }

    // The stored records of a table through an independent reader: one object a record, field
    // names as keys, a blank number as null.
    QJsonArray Read(const QString &file) const
    {
        QString error;
        const QByteArray out = DbTest::RunPython(
            QStringLiteral("import dbfread, json, sys\n"
                           "print(json.dumps([dict(r) for r in dbfread.DBF(sys.argv[1], char_decode_errors='replace')]))"),
            {QDir(Dir.path()).filePath(file)}, &error);
        // A failing reader is recorded as a test failure, and unusable output parses to an empty
        // array, so callers still get a valid result.
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        return QJsonDocument::fromJson(out).array();
    }
    static QJsonObject WithId(const QJsonArray &rows, int id)
    {
        for (const QJsonValue &row : rows)
            if (row.toObject().value(QStringLiteral("ID")).toInt() == id)
                return row.toObject();
        // No match gives an empty object, whose values read as 0 or empty text.
        return {};
    }

    TRuleSet *Set(int id) const { return Engine->RuleSets().FindRuleSet(id); }
    TRule *Rule(int id) const { return Engine->Rules().FindRule(id); }
    template <class R = TRuleWithOperator>
    R *NewRule(int typeId)
    {
        // The type decides which class is created; R only names it for the caller and must fit,
        // since the cast is unchecked. The engine takes ownership and the returned pointer just
        // refers to the rule.
        std::unique_ptr<TRule> rule = Engine->RuleTypes().GetByTypeId(typeId)->CreateRule();
        rule->Init();
        return static_cast<R *>(Engine->Rules().AddItem(std::move(rule)));
    }
    void AddLine(TRuleSet &set, TRule *rule, TOperatorType logic = otAnd)
    {
        auto line = std::make_unique<TRuleSetLine>(Engine.get());
        line->Init();
        line->SetLogicalOperator(static_cast<TLogicalRuleOperator *>(Engine->LogicalOperators().FindOperator(logic)));
        // The line gets a plain pointer, so the rule must already belong to the engine, as it does
        // after NewRule.
        line->SetRule(rule);
        set.AddLine(std::move(line));
    }
    void SetOperator(TRuleWithOperator &rule, TOperatorType op, std::vector<double> values)
    {
        rule.SetOperator(static_cast<TRuleOperator *>(Engine->RuleOperators().FindOperator(op)));
        // Values are numbered from 0: {1, 4} for a "between" sets value 0 to 1 and value 1 to 4.
        for (size_t i = 0; i < values.size(); ++i)
            rule.SetValue(int(i), values[i]);
    }
};

// Logs each record written: table file and the ID it was written under.
class TRecordingSaver : public TPromoRuleSaver {
public:
    using TPromoRuleSaver::TPromoRuleSaver;
    void SaveRecord(TTable &table, TRuleObject &object, const std::function<void(TTable &)> &moreFields) override
    {
        // The base call comes first, so the ID is read after the record is written, and a write
        // that throws leaves no entry. An entry looks like "rtPromoRule 501".
        TPromoRuleSaver::SaveRecord(table, object, moreFields);
        Log << QStringLiteral("%1 %2").arg(QFileInfo(table.TableName()).baseName()).arg(object.Id);
    }
    QStringList Log;
};

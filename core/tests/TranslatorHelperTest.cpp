#include "core/TranslatorHelper.h"
#include "foundation/FileDictionary.h"

#include <QFile>
#include <QHeaderView>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(TranslatorHelper, ClassByNameAlongTheParents)
{
    QPushButton button;
    EXPECT_TRUE(TTranslatorHelper::IsClass(&button, "QPushButton"));
    EXPECT_TRUE(TTranslatorHelper::IsClass(&button, "qabstractbutton"));
    EXPECT_TRUE(TTranslatorHelper::IsClass(&button, "QWidget"));
    EXPECT_FALSE(TTranslatorHelper::IsClass(&button, "QLabel"));
    EXPECT_FALSE(TTranslatorHelper::IsClass(nullptr, "QObject"));
}

TEST(TranslatorHelper, HeaderSectionsTranslateAgainFromTheirSource)
{
    QTemporaryDir dir;
    QFile file(dir.filePath("Tallric.mld"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Language\t1\tEnglish\ten\t1\t1252\nLanguage\t2\tDutch\tnl\t0\t1252\nText\tName\t\tNaam\n");
    file.close();
    TFileDictionary dictionary;
    dictionary.SetFileName(file.fileName());
    ASSERT_TRUE(dictionary.Open());
    dictionary.SetLanguage(2);

    QStandardItemModel model(1, 2);
    model.setHorizontalHeaderLabels({"Name", "Other"});
    QTableView view;
    view.setModel(&model);
    TTranslatorHelper::TranslateComponent(dictionary, view.horizontalHeader());
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "Naam");
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "Other");
    dictionary.SetLanguage(1);
    TTranslatorHelper::TranslateComponent(dictionary, view.horizontalHeader());
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "Name");
}

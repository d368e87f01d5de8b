#pragma once
#include <QList>
#include <QString>
#include <memory>

class QAction;
class QLibrary;
class QMenu;

// The add-on libraries of the plug-in folder ("*.so", any letter case, loaded by bare name only,
// never a file others may write): a library exporting "Title" gets an entry at the top of the
// application menu and stays loaded for the life of the program; one exporting an accepting
// "TallricModule" stays loaded until the list is freed ("Close" first); any other is unloaded.
class TAddOnList {
public:
    TAddOnList() = default;
    ~TAddOnList();   // "Close" and unload the module add-ons, in order
    TAddOnList(const TAddOnList &) = delete;
    TAddOnList &operator=(const TAddOnList &) = delete;

    // Loads the libraries of `folder`, inserting the menu add-ons' entries at the top of `menu`.
    void Install(const QString &folder, QMenu *menu);
    // The menu add-ons' entries, enabled only while a user is logged on.
    const QList<QAction *> &MenuEntries() const { return FMenuEntries; }
    int ModuleCount() const { return int(FModules.size()); }
    // As choosing a menu add-on's entry: "DBPath" with `dataFolder`, then "Execute".
    static void Run(QLibrary &library, const QString &dataFolder);
    // The caption of a title buffer: at most 32 characters, ending at the first zero.
    static QString TitleOf(const char (&buffer)[33]);

private:
    QList<std::shared_ptr<QLibrary>> FModules;
    QList<QAction *> FMenuEntries;
};

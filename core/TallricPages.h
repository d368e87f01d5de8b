#pragma once
#include "core/TallricForm.h"
#include "foundation/qBaseClasses.h"
#include "platform/os/Exception.h"

#include <QIcon>
#include <QString>
#include <functional>
#include <memory>

class QIODevice;
class QLibrary;
class TTallricForm;

// A page-definitions stream that cannot be read (a library name longer than its field, a stream
// that ends inside an entry).
class EPageDefinitionError : public Exception {
public:
    using Exception::Exception;
};

// Makes a page of one class inside `owner`; may raise.
using TPageFactory = std::function<TTallricForm *(QWidget *owner)>;

// A page class as the page table knows it.
struct TPageClass {
    QString ClassName;
    TPageFactory Create;
    bool SingleInstance = false;   // the page is kept to one tab
    bool Placeholder = false;      // the class's subsystem is not built yet
    // What a user group's rights may switch off on the page (a page class's answer, asked without
    // making a page): the base's Add, Change and Erase unless the class registers its own.
    TCommandSet ConfigurableCommands = CommandBit(CMD_ADD) | CommandBit(CMD_CHANGE) | CommandBit(CMD_ERASE);
    // The untranslated names of the page's own commands (12 to 31); empty: the base's names only.
    std::function<QString(int command)> OwnCommandName = {};
    // The untranslated name of command n: the page's own, else the base's.
    QString CommandName(int command) const;
};

// The fixed page table: page IDs 0 to 77 and their page classes. Feature libraries register the
// classes they build by class name; an ID whose class is not registered gets a placeholder page
// that says which page it is. IDs without a class (1, 2, 6, 10, 14 ...) answer none.
namespace TallricForms {

constexpr int MaxPageID = 77;
constexpr int FirstPlugInPageID = 1000;

// The class name of the table entry, empty when the ID has no page class.
QString ClassName(int pageID);
// The caption of the default navigation bar's item, which becomes the page's name.
QString Caption(int pageID);
// The class of an ID: the registered one, a placeholder, or none.
std::shared_ptr<const TPageClass> PageClass(int pageID);
// Gives the table entry named `className` its class; false (logged) when no entry has that name.
bool RegisterPageClass(const QString &className, TPageFactory create, bool singleInstance = false);
// Back to placeholders, for tests.
void UnregisterPageClass(const QString &className);
// The commands a group may switch off on the class's pages and the names of its own commands;
// a page class whose pages answer ConfigurableCommands or CommandName otherwise registers them
// here too. False (logged) when no entry has that name.
bool SetPageClassCommands(const QString &className, TCommandSet configurable,
                          std::function<QString(int command)> ownCommandName = {});

} // namespace TallricForms

// One page of the dispatcher: the ID is the page ID, the name the page's untranslated display
// name.
class TPageData : public TqObject {
public:
    TPageData() = default;
    ~TPageData() override;   // unloads the plug-in library when this was its last holder

    QString LibName;                        // plug-in library's file name; empty for built-in pages
    std::shared_ptr<QLibrary> LibHandle;    // the loaded library; shared by sibling pages
    std::shared_ptr<const TPageClass> PageClass;
    TCommandSet DisabledActions = 0;        // commands the user's group may not use
    int GroupIndex = 0, ItemIndex = 0;      // a plug-in page's navigation-bar group and position
    QIcon Icon;
    QString Title;                          // a plug-in page's untranslated caption
    int SiblingMenuIndex = 0;               // n for the n-th sibling page of a plug-in library

    // A new page inside `owner` (the tab's page panel), or none without a class or when its
    // creation failed ("Can not open page <class>. Reason: ..." is logged and shown).
    TTallricForm *CreatePage(QWidget *owner);

    // The page record: disabled commands (4 bytes), library-name length (16 bits), the name's
    // bytes; little-endian. Reading replaces the commands, and the library name unless the
    // length is 0. EPageDefinitionError for a name longer than 256 bytes or a short stream.
    void SaveToStream(QIODevice &stream) const;
    void LoadFromStream(QIODevice &stream);
};

// The page dispatcher: page data by page ID, made on demand.
class TTallricPages : public TqObjectList {
public:
    TTallricPages();

    // The page data of the ID, made (with its class from the page table) when missing.
    TPageData *GetPage(int pageID);
    // The page data of the ID, or none; nothing is made.
    TPageData *FindPage(int pageID);
    // The plug-in page installed from the plug-in folder (its library loaded, LibHandle set) whose
    // library has that file name, in any letter case; none for an empty name. A page that only a
    // group's stream named has no LibHandle and is never found here.
    TPageData *FindPlugIn(const QString &libName);
    // Reads a group's page-definitions stream from its start: a 32-bit count (0 or less, or a
    // stream shorter than 4 bytes: none), then per entry the page ID and the page record. The
    // whole stream is read before any page data changes, so a damaged stream changes nothing
    // (EPageDefinitionError). The library of an installed plug-in page is never renamed.
    void LoadFromStream(QIODevice &stream);
};

// The dispatcher of the main window while it exists, else null.
TTallricPages *TallricPages();
void SetTallricPages(TTallricPages *pages);

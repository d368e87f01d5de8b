#include "tools/demo/tests/DemoCopy.h"
#include "tools/demo/tests/DemoProgram.h"

#include "app/Modules.h"
#include "core/AppForm.h"
#include "core/DravikData.h"
#include "core/FormTallricPage.h"
#include "core/MessageBoxes.h"
#include "core/ModuleRegistry.h"
#include "core/TallricPages.h"
#include "core/ViewLayout.h"
#include "foundation/ProgramTexts.h"
#include "foundation/qComputedRows.h"
#include "foundation/qDataSources.h"
#include "platform/ui/GroupedGridModel.h"
#include "platform/ui/NavBar.h"
#include "testing/TestSupport.h"

#include <QAbstractButton>
#include <QAbstractProxyModel>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTreeView>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The recipe every page is held to, one check each:
//   base    the page derives from the page base (its layout and properties are kept per user)
//   grid    the main grid's model is on the grid contract: every column has a kind
//   layout  the main grid keeps its layout: a changed width and sort are back after reopening
//   rights  a command the page does not offer, or the rights take away, is off, on the ribbon too
//   texts   no text key reaches the screen untranslated
// The main grid is the largest grid or tree the page shows outside its side panels (docked, or
// marked with the property "SidePanel").

void Fail(int pageID, const char *check, const QString &detail)
{
    std::printf("fail %d %s %s\n", pageID, check, qPrintable(QString(detail).replace(u'\n', u' ')));
}

void Settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// Docked, or in a panel that says it is one (the report periods beside a report list).
bool InSidePanel(const QWidget &widget, const QWidget &page)
{
    for (const QWidget *parent = widget.parentWidget(); parent && parent != &page; parent = parent->parentWidget())
        if (parent->inherits("QDockWidget") || parent->property("SidePanel").toBool())
            return true;
    return false;
}

QAbstractItemView *MainGrid(QWidget &page)
{
    QAbstractItemView *largest = nullptr;
    int area = 0;
    for (QAbstractItemView *view : page.findChildren<QAbstractItemView *>()) {
        if (!ColumnHeader(*view) || !view->isVisibleTo(&page) || !view->model() || InSidePanel(*view, page))
            continue;
        const int size = view->width() * view->height();
        if (!largest || size > area) {
            largest = view;
            area = size;
        }
    }
    return largest;
}

// The columns the model declares, when it is on the grid contract.
const std::vector<TqColumn> *DeclaredColumns(const QAbstractItemModel *model)
{
    for (;;) {
        if (auto *proxy = qobject_cast<const QAbstractProxyModel *>(model))
            model = proxy->sourceModel();
        else if (auto *grouped = dynamic_cast<const TGroupedGridModel *>(model))
            model = grouped->SourceModel();
        else
            break;
    }
    if (auto *grid = dynamic_cast<const TqGridModel *>(model))
        return &grid->Columns();
    if (auto *tree = dynamic_cast<const TqTreeDataSource *>(model))
        return &tree->Columns();
    if (auto *computed = dynamic_cast<const TqComputedRows *>(model))
        return &computed->Columns();
    return nullptr;
}

// A text key shown as it is: one of the program's keys, or a word joined by underscores as keys are.
bool IsRawKey(QString text)
{
    static const QRegularExpression keyShape(QStringLiteral("^[A-Za-z][a-z]+(_[A-Za-z0-9]+)+$"));
    text = text.remove(u'&').trimmed();
    if (text.isEmpty())
        return false;
    const auto key = ProgramTexts().constFind(text);
    if (key != ProgramTexts().constEnd())
        return *key != text;
    return keyShape.match(text).hasMatch();
}

QStringList ShownTexts(QWidget &page)
{
    QStringList texts;
    for (QWidget *widget : page.findChildren<QWidget *>()) {
        if (!widget->isVisibleTo(&page))
            continue;
        if (auto *label = qobject_cast<QLabel *>(widget))
            texts << label->text();
        else if (auto *button = qobject_cast<QAbstractButton *>(widget))
            texts << button->text();
        else if (auto *box = qobject_cast<QGroupBox *>(widget))
            texts << box->title();
        else if (auto *tabs = qobject_cast<QTabWidget *>(widget))
            for (int tab = 0; tab < tabs->count(); ++tab)
                texts << tabs->tabText(tab);
        else if (auto *view = qobject_cast<QAbstractItemView *>(widget); view && view->model())
            for (int column = 0; column < view->model()->columnCount(); ++column)
                texts << view->model()->headerData(column, Qt::Horizontal).toString();
        if (widget->isWindow() || widget->inherits("QDockWidget"))
            texts << widget->windowTitle();
    }
    return texts;
}

void CheckTexts(int pageID, QWidget &page)
{
    QSet<QString> reported;
    for (const QString &text : ShownTexts(page))
        if (IsRawKey(text) && !reported.contains(text)) {
            reported.insert(text);
            Fail(pageID, "texts", QStringLiteral("shows the key \"%1\"").arg(text));
        }
}

void CheckGrid(int pageID, QAbstractItemView &grid)
{
    const std::vector<TqColumn> *columns = DeclaredColumns(grid.model());
    if (!columns)
        Fail(pageID, "grid", QStringLiteral("%1 shows a %2, which declares no column kinds").arg(grid.objectName(), QString::fromLatin1(grid.model()->metaObject()->className())));
    else if (int(columns->size()) != grid.model()->columnCount())
        Fail(pageID, "grid", QStringLiteral("%1 has %2 columns and %3 declared").arg(grid.objectName()).arg(grid.model()->columnCount()).arg(columns->size()));
}

void CheckRights(int pageID, TAppForm &form, TTallricForm &page)
{
    const TCommandSet offered = page.AccessibleCommands();
    for (int command = CMD_ADD; command <= CMD_PRINT; ++command)
        if (!(offered & CommandBit(command)) && page.CommandEnable(command))
            Fail(pageID, "rights", QStringLiteral("command %1 is on but not offered").arg(command));
    TCommandSet all = 0;
    for (int command = CMD_ADD; command <= CMD_PRINT; ++command)
        all |= CommandBit(command);
    page.DisableCommands(all);
    form.UpdateActions();
    for (int command = CMD_ADD; command <= CMD_PRINT; ++command)
        if (page.CommandEnable(command) || (form.CommandAction(command) && form.CommandAction(command)->isEnabled()))
            Fail(pageID, "rights", QStringLiteral("command %1 stays on although the rights take it away").arg(command));
}

struct TLayoutChange {
    QString Grid;
    int Column = -1, Width = 0, SortColumn = -1;
};

// Widens the first column shown and sorts descending by the next (by the first when it is the only
// one); what was set is checked later.
TLayoutChange ChangeLayout(int pageID, QAbstractItemView &grid)
{
    TLayoutChange change;
    QHeaderView *header = ColumnHeader(grid);
    if (KeptLayoutKey(grid).isEmpty()) {
        Fail(pageID, "layout", grid.objectName() + QStringLiteral(" keeps no layout"));
        return change;
    }
    if (grid.objectName().isEmpty()) {
        Fail(pageID, "layout", QStringLiteral("the main grid has no name to keep its layout under"));
        return change;
    }
    change.Grid = grid.objectName();
    // Hidden columns (a grouped grid's grouping columns) are not shown.
    QList<int> shown;
    for (int visual = 0; visual < header->count(); ++visual)
        if (!header->isSectionHidden(header->logicalIndex(visual)))
            shown << header->logicalIndex(visual);
    change.Column = shown.value(0, header->logicalIndex(0));
    change.Width = header->sectionSize(change.Column) + 23;
    header->resizeSection(change.Column, change.Width);
    if (header->isSortIndicatorShown() && !shown.isEmpty()) {
        change.SortColumn = shown.value(1, shown[0]);   // a list of one column sorts by it
        header->setSortIndicator(change.SortColumn, Qt::DescendingOrder);
    } else {
        Fail(pageID, "layout", grid.objectName() + QStringLiteral(" cannot be sorted"));
    }
    return change;
}

void CheckLayout(int pageID, QWidget &page, const TLayoutChange &change)
{
    auto *grid = page.findChild<QAbstractItemView *>(change.Grid);
    QHeaderView *header = grid ? ColumnHeader(*grid) : nullptr;
    if (!header) {
        Fail(pageID, "layout", QStringLiteral("%1 is gone after reopening").arg(change.Grid));
        return;
    }
    if (header->sectionSize(change.Column) != change.Width)
        Fail(pageID, "layout", QStringLiteral("column %1 of %2 is %3 wide after reopening, %4 was set").arg(change.Column).arg(change.Grid).arg(header->sectionSize(change.Column)).arg(change.Width));
    if (change.SortColumn >= 0 && (header->sortIndicatorSection() != change.SortColumn || header->sortIndicatorOrder() != Qt::DescendingOrder))
        Fail(pageID, "layout", QStringLiteral("%1 is sorted by column %2 after reopening, %3 descending was set").arg(change.Grid).arg(header->sortIndicatorSection()).arg(change.SortColumn));
}

TTallricForm *OpenPage(TAppForm &form, int pageID)
{
    TTallricForm *page = form.CreatePage(pageID, true);
    Settle();
    return page;
}

void ClosePage(TAppForm &form)
{
    form.CloseTab(form.PageTabs()->count() - 1);
    Settle();
}

// Every built page opened in the program as it starts on the demo installation (args: the
// installation's folder): the page's line "page <ID>", then a line "fail <ID> <check> <detail>"
// for each check it does not pass.
TALLRIC_TEST_WIDGET_HELPER(PageRecipe)
{
    const QString demo = args.value(0);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, demo + QStringLiteral("/registry"));
    MessageBoxes::SetHook([](MessageBoxes::TBoxKind, const QString &text, int) {
        std::printf("box %s\n", qPrintable(QString(text).replace(u'\n', u' ')));
        return 0;
    });
    RegisterModules();
    ModuleRegistry::StartModules();
    {
        TDemoProgram program(demo);
        TAppForm *form = &program.Form();
        Settle();
        for (int pageID = 0; pageID <= TallricForms::MaxPageID; ++pageID) {
            const auto pageClass = TallricForms::PageClass(pageID);
            if (!pageClass || pageClass->Placeholder)
                continue;
            std::printf("page %d\n", pageID);
            TTallricForm *page = OpenPage(*form, pageID);
            if (!page) {
                Fail(pageID, "open", QStringLiteral("the page did not open"));
                continue;
            }
            if (!dynamic_cast<TFormTallricPage *>(page))
                Fail(pageID, "base", pageClass->ClassName + QStringLiteral(" is a bare form"));
            CheckTexts(pageID, *page);
            TLayoutChange change;
            if (QAbstractItemView *grid = MainGrid(*page)) {
                CheckGrid(pageID, *grid);
                change = ChangeLayout(pageID, *grid);
            }
            CheckRights(pageID, *form, *page);
            ClosePage(*form);
            if (change.Grid.isEmpty())
                continue;
            page = OpenPage(*form, pageID);
            if (!page) {
                Fail(pageID, "open", QStringLiteral("the page did not open again"));
                continue;
            }
            CheckLayout(pageID, *page, change);
            ClosePage(*form);
        }
        std::fflush(stdout);
    }
    MessageBoxes::SetHook({});
    return 0;
}

struct TException {
    int Page;
    const char *Check;
    const char *Reason;
};

} // namespace

// Every built page follows the page recipe. The exceptions may only shrink: an entry whose page
// passes the check now fails the case until it is taken out.
TEST(DemoPages, EveryPageFollowsTheRecipe)
{
    const QList<TException> exceptions = {
        {0, "base", "the front page is the start-up splash too and keeps no layout of its own"},
        {72, "layout", "the main tab, the cash flow, is a statement read top down (start money, movements, soft count, end money, difference), so it offers no sort; the product tabs sort, the drawer tab by its own head click"},
        {74, "layout", "the report books tree shows each book's groups in the order they run and offers no sort"},
        {7, "layout", "the function groups tree shows the functions in their order on the key and offers no sort"},
        {56, "layout", "the tables tree shows the floor order and offers no sort"},
        {70, "layout", "the client groups grid shows each group as four rows in a fixed order (name, membership, entrance, special-day entrance), so it offers no sort; it keeps its widths and order"},
    };

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CopyDemoInstallation(dir.path());
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(TestSupport::TestBinary(), {QStringLiteral("--helper"), QStringLiteral("PageRecipe"), dir.path()});
    ASSERT_TRUE(child.waitForFinished(600000));
    ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().constData();

    QSet<int> pages;
    QMap<QPair<int, QString>, QStringList> failures;
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        const QStringList words = QString::fromUtf8(line).split(u' ');
        if (words.value(0) == QStringLiteral("page"))
            pages << words.value(1).toInt();
        else if (words.value(0) == QStringLiteral("fail"))
            failures[{words.value(1).toInt(), words.value(2)}] << words.mid(3).join(u' ');
        else if (words.value(0) == QStringLiteral("box"))
            ADD_FAILURE() << "a message came while the pages opened: " << qPrintable(words.mid(1).join(u' '));
    }
    ASSERT_TRUE(pages.contains(11)) << "the products page must be among the pages";

    QSet<QPair<int, QString>> excused;
    for (const TException &exception : exceptions) {
        const QPair<int, QString> key{exception.Page, QString::fromLatin1(exception.Check)};
        excused.insert(key);
        EXPECT_TRUE(failures.contains(key)) << "page " << exception.Page << " passes \"" << exception.Check
                                            << "\" now: take its exception out (" << exception.Reason << ")";
    }
    for (auto it = failures.cbegin(); it != failures.cend(); ++it)
        if (!excused.contains(it.key()))
            ADD_FAILURE() << "page " << it.key().first << " (" << qPrintable(TallricForms::Caption(it.key().first)) << ") fails \""
                          << qPrintable(it.key().second) << "\": " << qPrintable(it.value().join(QStringLiteral("; ")));
}

namespace {

// Whether a text is one the program writes: a whole string literal of its own sources (the
// libraries and the executable, not the tests, tools or benchmarks). Data (names, numbers,
// dates) is not.
bool IsProgramText(const QString &text)
{
    static const QSet<QString> literals = [] {
        QSet<QString> found;
        const QString root = TestSupport::SourceDir();
        static const QRegularExpression literal(QStringLiteral("\"((?:[^\"\\\\\n]|\\\\.)*)\""));
        QDirIterator files(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            const QStringList parts = path.mid(root.size() + 1).split(u'/');
            if (parts.size() < 2 || parts.first().startsWith(u'.') || parts.first().startsWith(QStringLiteral("build"))
                || QSet<QString>{QStringLiteral("tools"), QStringLiteral("bench"), QStringLiteral("testing")}.contains(parts.first())
                || parts.contains(QStringLiteral("tests")))
                continue;
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QString source = QString::fromUtf8(file.readAll());
            for (auto match = literal.globalMatch(source); match.hasNext();)
                found << match.next().captured(1).remove(u'&');
        }
        return found;
    }();
    const QString bare = QString(text).remove(u'&');
    return bare.contains(QRegularExpression(QStringLiteral("[A-Za-z]{2}"))) && literals.contains(bare);
}

// The words a page shows as headings: its grids' column heads, its filter labels (labels, check
// boxes, option buttons and group titles), its tabs and its buttons, each as "<kind>\t<text>", the
// column heads first.
QStringList Headings(QWidget &page)
{
    QStringList texts;
    for (QAbstractItemView *view : page.findChildren<QAbstractItemView *>()) {
        QHeaderView *header = view->isVisibleTo(&page) && view->model() ? ColumnHeader(*view) : nullptr;
        for (int column = 0; header && column < view->model()->columnCount(); ++column)
            if (!header->isSectionHidden(column))
                texts << QStringLiteral("head\t") + view->model()->headerData(column, Qt::Horizontal).toString();
    }
    for (QWidget *widget : page.findChildren<QWidget *>()) {
        if (!widget->isVisibleTo(&page))
            continue;
        if (auto *label = qobject_cast<QLabel *>(widget))
            texts << QStringLiteral("label\t") + label->text();
        else if (auto *button = qobject_cast<QAbstractButton *>(widget))
            texts << (button->isCheckable() ? QStringLiteral("label\t") : QStringLiteral("button\t")) + button->text();
        else if (auto *box = qobject_cast<QGroupBox *>(widget))
            texts << QStringLiteral("label\t") + box->title();
        else if (auto *tabs = qobject_cast<QTabWidget *>(widget))
            for (int tab = 0; tab < tabs->count(); ++tab)
                texts << QStringLiteral("tab\t") + tabs->tabText(tab);
    }
    return texts;
}

// The bar, the ribbon's tabs and every page of the bar, each opened in English and switched to
// Dutch while open, then back (args: the installation's folder). Prints "<kind>\t<page>\t<English>
// \t<Dutch>" for each text, kind "bar", "tab", "page" (the page's own tab), "head", "label" or
// "button" (page 0: the bar and the ribbon); and "back\t<page>\t<text>" for a text of a page that did not come back to its English
// after the switch back.
TALLRIC_TEST_WIDGET_HELPER(PagesInDutch)
{
    const QString demo = args.value(0);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, demo + QStringLiteral("/registry"));
    MessageBoxes::SetHook([](MessageBoxes::TBoxKind, const QString &, int) { return 0; });
    RegisterModules();
    ModuleRegistry::StartModules();
    const auto print = [](const QString &kind, int page, const QString &english, const QString &dutch) {
        const QString line = QStringList{kind, QString::number(page), english, dutch}.join(u'\t').replace(u'\n', u' ');
        std::printf("%s\n", line.toUtf8().constData());
    };
    {
        TDemoProgram program(demo);
        TAppForm &form = program.Form();
        Settle();
        const auto barTexts = [&form] {
            QStringList texts;
            for (int g = 0; g < form.NavBar()->GroupCount(); ++g) {
                texts << form.NavBar()->Group(g)->text(0);
                for (int l = 0; l < form.NavBar()->Group(g)->childCount(); ++l)
                    texts << form.NavBar()->Group(g)->child(l)->text(0);
            }
            return texts;
        };
        const auto tabTexts = [&form] {
            QStringList texts;
            for (QTabWidget *tabs : form.findChildren<QTabWidget *>())
                if (tabs != form.PageTabs())
                    for (int tab = 0; tab < tabs->count(); ++tab)
                        texts << tabs->tabText(tab);
            return texts;
        };
        QList<int> pages;
        for (QTreeWidgetItem *link : form.NavBar()->Links())
            if (const int tag = TNavBar::Tag(link); tag > 0 && tag <= TallricForms::MaxPageID && !pages.contains(tag))
                pages << tag;
        const QStringList bar = barTexts(), tabs = tabTexts();
        form.SwitchLanguage(2);
        for (int i = 0; i < bar.size(); ++i)
            print(QStringLiteral("bar"), 0, bar[i], barTexts().value(i));
        for (int i = 0; i < tabs.size(); ++i)
            print(QStringLiteral("tab"), 0, tabs[i], tabTexts().value(i));
        form.SwitchLanguage(1);
        for (int pageID : pages) {
            TTallricForm *page = OpenPage(form, pageID);
            if (!page) {
                print(QStringLiteral("closed"), pageID, {}, {});
                continue;
            }
            const int pageTab = form.PageTabs()->count() - 1;
            const QStringList english = QStringList{QStringLiteral("page\t") + form.PageTabs()->tabText(pageTab)} + Headings(*page);
            form.SwitchLanguage(2);
            Settle();
            const QStringList dutch = QStringList{QStringLiteral("page\t") + form.PageTabs()->tabText(pageTab)} + Headings(*page);
            for (int i = 0; i < english.size(); ++i)
                print(english[i].section(u'\t', 0, 0), pageID, english[i].section(u'\t', 1), dutch.value(i).section(u'\t', 1));
            form.SwitchLanguage(1);
            Settle();
            const QStringList back = QStringList{QStringLiteral("page\t") + form.PageTabs()->tabText(pageTab)} + Headings(*page);
            for (int i = 0; i < english.size(); ++i)
                if (back.value(i) != english[i])
                    print(QStringLiteral("back"), pageID, english[i].section(u'\t', 1), back.value(i).section(u'\t', 1));
            ClosePage(form);
        }
        std::fflush(stdout);
    }
    MessageBoxes::SetHook({});
    return 0;
}

} // namespace

// After Appearance -> Dutch the bar, the ribbon's tabs, and the page tab, column heads, filter
// labels, tabs and buttons of every page of the bar, open at the switch, are the demo dictionary's
// Dutch; after the switch back they are English again. Texts that are the installation's data are
// no program text.
TEST(DemoPages, DutchCoversTheBarTheHeadsAndTheFilterLabels)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CopyDemoInstallation(dir.path());
    QHash<QString, QString> dutchOf;
    QFile file(QDir(dir.path()).filePath(QStringLiteral("DATA/Tallric.mld")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    for (const QByteArray &line : file.readAll().split('\n'))
        if (const QList<QByteArray> fields = line.split('\t'); fields.size() >= 4 && fields[0] == "Text")
            dutchOf.insert(QString::fromUtf8(fields[1]), QString::fromUtf8(fields[3]));

    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(TestSupport::TestBinary(), {QStringLiteral("--helper"), QStringLiteral("PagesInDutch"), dir.path()});
    ASSERT_TRUE(child.waitForFinished(600000));
    ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().constData();

    QSet<QString> kinds;
    QStringList english, wrong;
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        const QStringList fields = QString::fromUtf8(line).split(u'\t');
        if (fields.size() < 4)
            continue;
        const QString &kind = fields[0], &source = fields[2], &shown = fields[3];
        const QString where = QStringLiteral("%1 %2 \"%3\"").arg(kind, fields[1], source);
        kinds << kind;
        if (kind == QStringLiteral("back") || kind == QStringLiteral("closed"))
            wrong << where + QStringLiteral(" shows \"%1\"").arg(shown);
        else if (const auto entry = dutchOf.constFind(source); entry != dutchOf.constEnd() && !entry->isEmpty())
            if (shown != *entry)
                wrong << where + QStringLiteral(" shows \"%1\", the dictionary says \"%2\"").arg(shown, *entry);
            else
                continue;
        else if (IsProgramText(source))
            english << where;
    }
    for (const char *kind : {"bar", "tab", "page", "head", "label", "button"})
        EXPECT_TRUE(kinds.contains(QString::fromLatin1(kind))) << "no " << kind << " was seen";
    EXPECT_TRUE(wrong.isEmpty()) << qPrintable(wrong.join(u'\n'));
    EXPECT_TRUE(english.isEmpty()) << "left English:\n" << qPrintable(english.join(u'\n'));
}

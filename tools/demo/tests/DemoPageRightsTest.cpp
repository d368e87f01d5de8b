#include "tools/demo/tests/DemoCopy.h"
#include "tools/demo/tests/DemoProgram.h"

#include "app/Modules.h"
#include "core/AppForm.h"
#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "core/ModuleRegistry.h"
#include "core/TallricForm.h"
#include "core/TallricPages.h"
#include "platform/os/UserName.h"
#include "testing/TestSupport.h"
#include "till-config/UserInfo.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMap>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QtEndian>
#include <cerrno>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Every page under a user whose group may not add, change or erase anything: each path the page
// offers (its buttons, its menus and pop-up menus, double clicks, keys and edits in its grids) is
// tried, every question is answered Cancel or No, and no file of the installation may change.
namespace PageRightsDetail {

constexpr TCommandSet Withheld = CommandBit(CMD_ADD) | CommandBit(CMD_CHANGE) | CommandBit(CMD_ERASE);

// Files the program keeps for the user, never data others read: the settings (the registry's
// stand-in), the user's layouts and page properties under the forms folder's profiles, and the
// program's log.
bool IsUsersOwnFile(const QString &relative)
{
    return relative.startsWith(QStringLiteral("registry/")) || relative.contains(QStringLiteral("/Profiles/"), Qt::CaseInsensitive)
        || relative.endsWith(QStringLiteral(".log"), Qt::CaseInsensitive);
}

// The demo's system user (who logs on at start) moves to a group that has every page but may not
// add, change or erase on any of them.
void WithholdEditRights(const QString &dataFolder)
{
    const auto le32 = [](quint32 value) {
        QByteArray bytes(4, '\0');
        qToLittleEndian(value, bytes.data());
        return bytes;
    };
    QByteArray pages = le32(quint32(TallricForms::MaxPageID + 1));
    for (int page = 0; page <= TallricForms::MaxPageID; ++page)
        pages += le32(quint32(page)) + le32(quint32(Withheld)) + QByteArray(2, '\0');
    const QByteArray bar = "[Layout]\r\nView=0\r\nItemCount=1\r\nGroupCount=1\r\nActiveGroup=0\r\n\r\n"
                           "[Item0]\r\nCaption=Products\r\nTag=11\r\nVisible=1\r\n\r\n"
                           "[Group0]\r\nCaption=Product data\r\nExpanded=1\r\nLinkCount=1\r\nLink0ItemIndex=0\r\nTag=3\r\nVisible=1\r\n";
    TPersonnelGroup viewers{90, QStringLiteral("Viewers"), bar, pages, false, false};
    viewers.GroupLevel = 10;
    TPersonnelGroupList::Save(dataFolder, viewers);
    TUserInfoList::Save(dataFolder, {1, QStringLiteral("Owner"), QString(), OsLoginName(), 90, false});
}

void Settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

void Report(const char *what, const QString &detail)
{
    std::printf("%s %s\n", what, qPrintable(QString(detail).replace(u'\n', u' ')));
    std::fflush(stdout);
}

// The inner parts of Qt's own widgets (a calendar's month menu, a line edit's clear action, a dock's
// title buttons) are no path of the page.
bool IsQtsOwn(const QObject *object, const QObject *page)
{
    for (; object && object != page; object = object->parent())
        if (object->objectName().startsWith(QStringLiteral("qt_")) || object->objectName().startsWith(QStringLiteral("_q_"))
            || object->inherits("QCalendarWidget"))
            return true;
    return false;
}

// Size and time of every file, cheap enough to take after each path: names the path that wrote.
QMap<QString, QPair<qint64, qint64>> FileStamps(const QString &root)
{
    QMap<QString, QPair<qint64, qint64>> stamps;
    const QDir base(root);
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        stamps.insert(base.relativeFilePath(info.filePath()), {info.size(), info.lastModified().toMSecsSinceEpoch()});
    }
    return stamps;
}

bool IsSeparatorOrMenu(const QAction *action)
{
    return action->isSeparator() || action->menu();
}

QString Name(const QObject *object)
{
    QString text;
    if (auto *button = qobject_cast<const QAbstractButton *>(object))
        text = button->text();
    else if (auto *action = qobject_cast<const QAction *>(object))
        text = action->text();
    text.remove(u'&');
    return QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(object->metaObject()->className()), text.isEmpty() ? object->objectName() : text);
}

// Answers what the paths show: every modal dialog is cancelled, every message box answered Cancel
// or No; a pop-up menu runs the item the driver asks for (MenuItem), or closes; a window the path
// opened beside the program is closed.
class TAnswerer : public QObject {
public:
    explicit TAnswerer(QWidget *mainWindow) : FMainWindow(mainWindow)
    {
        FTimer.setInterval(5);
        connect(&FTimer, &QTimer::timeout, this, &TAnswerer::Answer);
        FTimer.start();
    }

    int MenuItem = -1;       // the enabled item of the next pop-up menu to run; -1: close it
    int MenuItems = -1;      // how many enabled items the last pop-up menu had
    QStringList Seen;

    void CloseStrayWindows()
    {
        for (QWidget *window : QApplication::topLevelWidgets())
            if (window != FMainWindow && window->isVisible() && !qobject_cast<QMenu *>(window)) {
                Seen << QStringLiteral("window ") + window->windowTitle();
                window->close();
            }
    }

private:
    void Answer()
    {
        // A dialog first: a menu's item may have opened it while the menu still counts as open.
        if (QWidget *modal = QApplication::activeModalWidget(); modal && modal->isVisible()) {
            Seen << QStringLiteral("dialog ") + modal->windowTitle();
            if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                for (auto button : {QMessageBox::Cancel, QMessageBox::No, QMessageBox::Abort, QMessageBox::Close})
                    if (QAbstractButton *answer = box->button(button)) {
                        answer->click();
                        return;
                    }
            }
            if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->reject();
            else
                modal->close();
            return;
        }
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            QList<QAction *> items;
            for (QAction *action : menu->actions())
                if (action->isVisible() && action->isEnabled() && !IsSeparatorOrMenu(action))
                    items << action;
            MenuItems = int(items.size());
            const int item = std::exchange(MenuItem, -1);
            if (item >= 0 && item < items.size()) {
                Seen << QStringLiteral("menu item ") + items[item]->text();
                // Run from the event loop, not from here: what the item opens must find this
                // answerer free to answer it.
                QMetaObject::invokeMethod(
                    menu, [menu, action = QPointer<QAction>(items[item])] {
                        if (!action)
                            return;
                        menu->setActiveAction(action);
                        QTest::keyClick(menu, Qt::Key_Return);
                    },
                    Qt::QueuedConnection);
            } else {
                menu->close();
            }
            return;
        }
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
    }

    QWidget *FMainWindow;
    QTimer FTimer;
};

class TPathDriver {
public:
    TPathDriver(TAppForm &form, int pageID, TAnswerer &answerer, const QString &installation)
        : FForm(form), FPageID(pageID), FAnswerer(answerer), FInstallation(installation), FStamps(FileStamps(installation))
    {
    }

    QWidget *Page()
    {
        if (!FPage) {
            // A path closed the page: the next path finds it open again.
            FPage = FForm.CreatePage(FPageID, true);
            Settle();
            NoteWrites(QStringLiteral("opening the page"));
        }
        return FPage;
    }

    void Run()
    {
        QWidget *page = Page();
        if (!page)
            return;
        // What the page shows now; a path that makes more (a panel, a menu) is tried as it comes.
        QList<QPointer<QAbstractButton>> buttons;
        for (QAbstractButton *button : page->findChildren<QAbstractButton *>())
            if (!IsQtsOwn(button, page) && !qobject_cast<QAbstractItemView *>(button->parentWidget()) && !button->parentWidget()->inherits("QHeaderView"))
                buttons << button;
        QList<QPointer<QAction>> actions;
        for (QAction *action : page->findChildren<QAction *>())
            if (!IsQtsOwn(action, page))
                actions << action;
        for (QWidget *widget : page->findChildren<QWidget *>())
            for (QAction *action : widget->actions())
                if (!IsQtsOwn(widget, page) && !IsQtsOwn(action, page) && !actions.contains(action))
                    actions << action;
        QList<QPointer<QWidget>> menuOwners;
        for (QWidget *widget : page->findChildren<QWidget *>())
            if (widget->contextMenuPolicy() == Qt::CustomContextMenu && !IsQtsOwn(widget, page))
                menuOwners << widget;
        QList<QPointer<QAbstractItemView>> views;
        for (QAbstractItemView *view : page->findChildren<QAbstractItemView *>())
            if (!IsQtsOwn(view, page))
                views << view;

        for (const auto &button : buttons)
            if (Shown(button) && button->isEnabled())
                Try(Name(button), [&] { button->click(); });
        for (const auto &action : actions)
            TryAction(action);
        for (const auto &owner : menuOwners)
            TryPopupMenu(owner);
        for (const auto &view : views)
            TryView(view);
    }

private:
    bool Shown(QWidget *widget) { return widget && FPage && widget->isVisibleTo(FPage) && widget->window()->isVisible(); }

    void Try(const QString &path, const std::function<void()> &run)
    {
        std::printf("path %s\n", qPrintable(path));
        std::fflush(stdout);
        run();
        // A menu or dialog shown without waiting for it is answered before the next path.
        // One still open after the wait is closed below as a stray window.
        static_cast<void>(QTest::qWaitFor([] { return !QApplication::activePopupWidget() && !QApplication::activeModalWidget(); }, 5000));
        Settle();
        FAnswerer.CloseStrayWindows();
        Settle();
        NoteWrites(path);
    }

    // Names the files written since the last look (what a failure's message shows).
    void NoteWrites(const QString &path)
    {
        const auto stamps = FileStamps(FInstallation);
        for (auto it = stamps.cbegin(); it != stamps.cend(); ++it)
            if (FStamps.value(it.key()) != it.value() && !IsUsersOwnFile(it.key()))
                std::printf("wrote %s on %s\n", qPrintable(it.key()), qPrintable(path));
        std::fflush(stdout);
        FStamps = stamps;
    }

    void TryAction(const QPointer<QAction> &action)
    {
        if (!action || IsSeparatorOrMenu(action) || !action->isVisible())
            return;
        // A menu's items recompute their state as it opens.
        for (QObject *object : action->associatedObjects())
            if (auto *menu = qobject_cast<QMenu *>(object))
                emit menu->aboutToShow();
        if (action && action->isEnabled())
            Try(Name(action), [&] { action->trigger(); });
    }

    void TryPopupMenu(const QPointer<QWidget> &owner)
    {
        for (int item = 0; item < 40; ++item) {
            if (!Shown(owner))
                return;
            FAnswerer.MenuItem = item;
            FAnswerer.MenuItems = -1;
            const QPoint point = MenuPoint(*owner);
            Try(QStringLiteral("pop-up menu of %1, item %2").arg(owner->objectName()).arg(item),
                [&] { emit owner->customContextMenuRequested(point); });
            if (FAnswerer.MenuItems < 0 || item + 1 >= FAnswerer.MenuItems)
                return;
        }
    }

    // Over the first row of a grid, so the menu is about an object.
    static QPoint MenuPoint(QWidget &owner)
    {
        if (auto *view = qobject_cast<QAbstractItemView *>(&owner); view && view->model() && view->model()->rowCount() > 0) {
            const QRect cell = view->visualRect(view->model()->index(0, 0));
            if (cell.isValid())
                return cell.center();
        }
        return owner.rect().center();
    }

    void TryView(const QPointer<QAbstractItemView> &view)
    {
        if (!Shown(view) || !view->model() || view->model()->rowCount() == 0)
            return;
        const QString name = view->objectName();
        const QModelIndex first = view->model()->index(0, 0);
        view->setCurrentIndex(first);
        Try(QStringLiteral("double click in %1").arg(name), [&] {
            const QRect cell = view->visualRect(first);
            QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.isValid() ? cell.center() : QPoint(2, 2));
        });
        for (const auto key : {Qt::Key_Return, Qt::Key_Insert, Qt::Key_Delete, Qt::Key_F2, Qt::Key_Space}) {
            if (!Shown(view) || !view->model() || view->model()->rowCount() == 0)
                return;
            view->setCurrentIndex(view->model()->index(0, 0));
            view->setFocus();
            Try(QStringLiteral("key %1 in %2").arg(QKeySequence(key).toString(), name), [&] { QTest::keyClick(view, key); });
        }
        for (int column = 0; Shown(view) && view->model() && view->model()->rowCount() > 0 && column < view->model()->columnCount(); ++column)
            TryEdit(view, column);
    }

    // An edit in the first row's cell, as the grid lets the user make it: a tick, or an editor
    // whose value changes and is committed.
    void TryEdit(const QPointer<QAbstractItemView> &view, int column)
    {
        QAbstractItemModel *model = view->model();
        const QModelIndex index = model->index(0, column);
        const Qt::ItemFlags flags = model->flags(index);
        const QString path = QStringLiteral("edit of %1 column %2").arg(view->objectName()).arg(column);
        if ((flags & Qt::ItemIsUserCheckable) && (flags & Qt::ItemIsEnabled)) {
            const QVariant state = model->data(index, Qt::CheckStateRole);
            Try(path + QStringLiteral(" (tick)"), [&] {
                model->setData(index, state.toInt() == Qt::Checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
            });
            if (!view || view->model() != model)
                return;
        }
        if (!(flags & Qt::ItemIsEditable) || view->editTriggers() == QAbstractItemView::NoEditTriggers)
            return;
        Try(path, [&] {
            view->setCurrentIndex(index);
            view->edit(index);
            QWidget *editor = view->indexWidget(index);
            if (!editor)
                return;
            if (auto *line = qobject_cast<QLineEdit *>(editor))
                line->setText(line->text() + QStringLiteral("1"));
            else if (auto *spin = qobject_cast<QAbstractSpinBox *>(editor))
                spin->stepUp();
            else if (auto *combo = qobject_cast<QComboBox *>(editor); combo && combo->count() > 1)
                combo->setCurrentIndex((combo->currentIndex() + 1) % combo->count());
            else if (auto *check = qobject_cast<QCheckBox *>(editor))
                check->toggle();
            else if (QLineEdit *inner = editor->findChild<QLineEdit *>())
                inner->setText(inner->text() + QStringLiteral("1"));
            QTest::keyClick(editor, Qt::Key_Return);
        });
    }

    TAppForm &FForm;
    int FPageID;
    TAnswerer &FAnswerer;
    QString FInstallation;
    QMap<QString, QPair<qint64, qint64>> FStamps;
    QPointer<QWidget> FPage;

};

// Nothing the page does may leave the desktop: a link or file opened goes nowhere.
class TUrlSink : public QObject {
    Q_OBJECT
public slots:
    void Open(const QUrl &url) { Report("opened", url.toString()); }
};

// Opens page <ID> as the demo's system user, now in a group without Add, Change and Erase (args:
// the installation's folder, the page's ID), tries every path it offers and prints "none" for a
// page not built, a line "path ..." for each path tried, "seen ..." for what answered, and
// "changed <file>" for each file of the installation that is not as before.
int RunPaths(const QStringList &args)
{
    const QString demo = args.value(0);
    const int pageID = args.value(1).toInt();
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, demo + QStringLiteral("/registry"));
    MessageBoxes::SetHook([](MessageBoxes::TBoxKind, const QString &text, int buttons) {
        Report("box", text);
        // Discarding an editor's changes writes nothing; answering No would keep the editor open
        // against every cancel the answerer sends.
        if (text.startsWith(QStringLiteral("You will lose all changes!")) && (buttons & MessageBoxes::YesButton))
            return MessageBoxes::YesButton;
        for (int answer : {MessageBoxes::CancelButton, MessageBoxes::NoButton, MessageBoxes::OkButton})
            if (buttons & answer)
                return answer;
        return 0;
    });
    TUrlSink sink;
    for (const char *scheme : {"file", "http", "https", "mailto"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &sink, "Open");
    RegisterModules();
    const auto pageClass = TallricForms::PageClass(pageID);
    if (!pageClass || pageClass->Placeholder) {
        Report("none", QString::number(pageID));
        return 0;
    }
    ModuleRegistry::StartModules();
    WithholdEditRights(demo + QStringLiteral("/DATA"));
    const auto before = FileHashes(demo);
    {
        TDemoProgram program(demo);
        TAppForm *form = &program.Form();
        Settle();
        if (!program.Data().CurrentUserGroup() || program.Data().CurrentUserGroup()->ID != 90) {
            Report("fault", QStringLiteral("the user without edit rights is not logged on"));
            return 1;
        }
        {
            TAnswerer answerer(form);
            TPathDriver driver(*form, pageID, answerer, demo);
            auto *page = dynamic_cast<TTallricForm *>(driver.Page());
            if (!page) {
                Report("fault", QStringLiteral("the page did not open"));
                return 1;
            }
            for (int command : {CMD_ADD, CMD_CHANGE, CMD_ERASE})
                if (page->CommandEnable(command)) {
                    Report("fault", QStringLiteral("command %1 is on for a user without the right").arg(command));
                    return 1;
                }
            driver.Run();
            Settle();
            for (const QString &seen : answerer.Seen)
                Report("seen", seen);
            for (int tab = form->PageTabs()->count(); tab > 0; --tab) {
                form->CloseTab(tab - 1);
                Settle();
            }
        }
    }
    MessageBoxes::SetHook({});
    for (const char *scheme : {"file", "http", "https", "mailto"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    for (const QString &path : ChangedFiles(before, FileHashes(demo)))
        if (!IsUsersOwnFile(path))
            Report("changed", path);
    return 0;
}

} // namespace PageRightsDetail

TALLRIC_TEST_WIDGET_HELPER(PageRightsPaths)
{
    return PageRightsDetail::RunPaths(args);
}

namespace PageRightsDetail {

// The IDs of the pages built, as the program registers them (-1 alone where they could not be
// told). The registrations must reach no test of this process, so a child forked for them tells
// the IDs through a pipe.
std::vector<int> BuiltPageIDs()
{
    int pipe[2];
    if (::pipe(pipe) != 0)
        return {-1};
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe[0]);
        RegisterModules();
        QByteArray ids;
        for (int id = 0; id <= TallricForms::MaxPageID; ++id)
            if (const auto pageClass = TallricForms::PageClass(id); pageClass && !pageClass->Placeholder)
                ids += QByteArray::number(id) + ' ';
        const bool written = ::write(pipe[1], ids.constData(), size_t(ids.size())) == ids.size();
        ::_exit(written ? 0 : 1);
    }
    ::close(pipe[1]);
    QByteArray ids;
    char buffer[4096];
    for (ssize_t n; child > 0 && (n = ::read(pipe[0], buffer, sizeof buffer)) != 0;)
        if (n > 0)
            ids.append(buffer, n);
        else if (errno != EINTR)
            break;
    ::close(pipe[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {-1};
    std::vector<int> pages;
    for (const QByteArray &id : ids.split(' '))
        if (!id.isEmpty())
            pages.push_back(id.toInt());
    return pages.empty() ? std::vector<int>{-1} : pages;
}

} // namespace PageRightsDetail

class DemoPageRights : public ::testing::TestWithParam<int> {};

// Every page built, one case each.
TEST_P(DemoPageRights, NoPathWritesWithoutTheRights)
{
    const int pageID = GetParam();
    ASSERT_GE(pageID, 0) << "the pages built could not be told";

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CopyDemoInstallation(dir.path());
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(TestSupport::TestBinary(), {QStringLiteral("--helper"), QStringLiteral("PageRightsPaths"), dir.path(), QString::number(pageID)});
    ASSERT_TRUE(child.waitForFinished(300000));
    const QByteArray output = child.readAllStandardOutput();
    ASSERT_EQ(child.exitCode(), 0) << output.constData();
    ASSERT_FALSE(output.startsWith("none")) << "page " << pageID << " is not built in the helper";

    QStringList changed;
    for (const QByteArray &line : output.split('\n'))
        if (line.startsWith("changed "))
            changed << QString::fromUtf8(line.mid(8));
    EXPECT_TRUE(changed.isEmpty()) << "page " << pageID << " changed files for a user without Add, Change and Erase: "
                                   << qPrintable(changed.join(QStringLiteral(", "))) << "\n" << output.constData();
}

INSTANTIATE_TEST_SUITE_P(Page, DemoPageRights, ::testing::ValuesIn(PageRightsDetail::BuiltPageIDs()),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return info.param < 0 ? std::string("NoneFound") : std::to_string(info.param);
                         });

#include "DemoPageRightsTest.moc"

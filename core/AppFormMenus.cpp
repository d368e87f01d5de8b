// The main window's parts that do not concern pages: the application menu with its add-ons, the
// appearance (colour schemes, languages), the help and link actions, printer setup and archiving.
#include "core/AboutDlg.h"
#include "core/AddOns.h"
#include "core/AppForm.h"
#include "core/DateRange.h"
#include "core/DravikData.h"
#include "core/InfoForm.h"
#include "core/Links.h"
#include "core/ManualsList.h"
#include "core/ProfileManager.h"
#include "core/PropertiesStore.h"
#include "core/TallricForm.h"
#include "core/TallricPages.h"
#include "foundation/FileDictionary.h"
#include "foundation/LanguageManager.h"
#include "foundation/TallricGlobals.h"
#include "foundation/logging.h"
#include "platform/ui/Ribbon.h"

#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDirIterator>
#include <QFile>
#include <QFormLayout>
#include <QMenu>
#include <QPainter>
#include <QPrinterInfo>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace AppFormMenusDetail {

// Takes the write bits off the regular file `name` of the open folder `folder`. A symbolic link is
// never followed: a link placed in an archive folder would otherwise make a file elsewhere
// read-only. The file is opened without following a link and changed through that handle, so a
// link put in its place meanwhile is refused too. An empty text on success, else why not.
QString MarkReadOnly(int folder, const QString &name)
{
    // Encoded the way the file system stores names, because openat takes bytes. The name is
    // resolved against the open folder, so the folder's path is not looked up again.
    const QByteArray local = QFile::encodeName(name);
    // Reading access is enough, since fchmod asks for ownership and not for write access.
    // O_NOFOLLOW makes a symbolic link fail here, and O_NONBLOCK keeps a named pipe without a
    // writer from hanging the call before the type check below can refuse it.
    const int file = ::openat(folder, local.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (file < 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    QString error;
    struct stat status {};
    // The checks form one chain: the first that fails sets the text and skips the rest, so the
    // mode is changed for a regular file alone. The mask 07777 drops the file type bits and the
    // second mask clears the three write bits: 0664 becomes 0444, 0755 becomes 0555. A file that
    // is read-only already passes too.
    if (::fstat(file, &status) != 0)
        error = QString::fromLocal8Bit(std::strerror(errno));
    else if (!S_ISREG(status.st_mode))
        error = QStringLiteral("not a plain file");
    else if (::fchmod(file, status.st_mode & 07777 & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH)) != 0)
        error = QString::fromLocal8Bit(std::strerror(errno));
    ::close(file);
    // Each failure after the open arrives here through the close above, so no descriptor is lost
    // in a long archiving run.
    return error;
}

// One colour scheme: Button is the caption to translate and the tail of the action's object name,
// Skin the name that SkinPalette compares and the pages are told.
struct TScheme {
    const char *Button;
    const char *Skin;
};
// The order counts: BuildAppearanceTab adds the buttons in this order and checks the first one, so
// a new first entry would change the scheme shown at the start.
constexpr TScheme Schemes[] = {{"Blue", "Office2010Blue"}, {"Black", "Office2010Black"}, {"Silver", "Office2010Silver"}};

// A colour `share` of the way from `from` to `to`.
QColor Blend(const QColor &from, const QColor &to, double share)
{
    // Each channel is interpolated by itself. With share 0.5, white text (255) on a window of 0x4b
    // (75) gives 165, while share 0 gives `from` and share 1 gives `to`. The alpha of both colours
    // is ignored, so the result is opaque.
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * share),
                            float(from.greenF() + (to.greenF() - from.greenF()) * share),
                            float(from.blueF() + (to.blueF() - from.blueF()) * share));
}

// The skins are palettes: the ribbon, bars and dialogs take their colours from it. The skin's
// text colour is that of live controls only; a disabled command's text lies halfway to its
// background, so it reads as greyed on every skin.
QPalette SkinPalette(const QString &skin)
{
    // Starts from the style's own palette and not from the application's present one, so nothing
    // of the previous skin remains after a change.
    QPalette palette = QApplication::style()->standardPalette();
    auto set = [&palette](QColor window, QColor button, QColor highlight, QColor windowText) {
        palette.setColor(QPalette::Window, window);
        palette.setColor(QPalette::Button, button);
        palette.setColor(QPalette::Highlight, highlight);
        // The alternate rows are derived from the window colour, 6 per cent lighter, so a skin
        // need not name them.
        palette.setColor(QPalette::AlternateBase, window.lighter(106));
        // The text colours are set group by group, because setting a role without a group would
        // cover Disabled as well. The two lines after the loop give that group its own blend, each
        // against the background it is drawn on: window or button.
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            palette.setColor(group, QPalette::WindowText, windowText);
            palette.setColor(group, QPalette::ButtonText, windowText);
        }
        palette.setColor(QPalette::Disabled, QPalette::WindowText, Blend(windowText, window, 0.5));
        palette.setColor(QPalette::Disabled, QPalette::ButtonText, Blend(windowText, button, 0.5));
    };
    // An unknown or empty skin name ends in the last branch and gets the blue palette, so a
    // palette results for each name.
    if (skin == u"Office2010Black")
        set(QColor(0x4b, 0x4b, 0x4b), QColor(0x62, 0x62, 0x62), QColor(0xe0, 0x8a, 0x1e), Qt::white);
    else if (skin == u"Office2010Silver")
        set(QColor(0xe9, 0xec, 0xf0), QColor(0xdc, 0xe1, 0xe8), QColor(0x6b, 0x8f, 0xb9), Qt::black);
    else
        set(QColor(0xdf, 0xe9, 0xf5), QColor(0xcf, 0xdf, 0xf0), QColor(0x3d, 0x7b, 0xc6), Qt::black);
    return palette;
}

// The flag of a language, drawn: stripes for the ones the program carries, none for others.
QIcon FlagIcon(const QString &isoCode)
{
    // Stripes run from top to bottom, or from left to right when Vertical is set. The colours
    // carry no alpha, which does no harm because the QColor made from a QRgb below ignores it.
    struct TFlag {
        const char *Iso;
        bool Vertical;
        QRgb Stripes[3];
    };
    static const TFlag flags[] = {
        {"de", false, {0x000000, 0xdd0000, 0xffce00}},
        {"nl", false, {0xae1c28, 0xffffff, 0x21468b}},
        {"fr", true, {0x0055a4, 0xffffff, 0xef4135}},
        {"ru", false, {0xffffff, 0x0039a6, 0xd52b1e}},
        {"es", false, {0xaa151b, 0xf1bf00, 0xaa151b}},
    };
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    // The flag fills the full width but 20 of the 32 rows, with 6 transparent ones above and
    // below. The fixed rectangles of the cross further down repeat these numbers and must change
    // with them.
    const QRect area(0, 6, 32, 20);
    // This flag is no set of stripes and is painted in layers: the white diagonals first, then the
    // white cross, then the narrower red cross, which leaves a white rim of one pixel on each
    // side. Another order would cover the red.
    if (isoCode.compare(QStringLiteral("en"), Qt::CaseInsensitive) == 0) {
        painter.fillRect(area, QColor(0x01, 0x21, 0x69));
        painter.setPen(QPen(Qt::white, 6));
        painter.drawLine(area.topLeft(), area.bottomRight());
        painter.drawLine(area.bottomLeft(), area.topRight());
        painter.fillRect(QRect(13, 6, 6, 20), Qt::white);
        painter.fillRect(QRect(0, 13, 32, 6), Qt::white);
        painter.fillRect(QRect(14, 6, 4, 20), QColor(0xc8, 0x10, 0x2e));
        painter.fillRect(QRect(0, 14, 32, 4), QColor(0xc8, 0x10, 0x2e));
        return QIcon(pixmap);
    }
    for (const TFlag &flag : flags) {
        if (isoCode.compare(QLatin1String(flag.Iso), Qt::CaseInsensitive) != 0)
            continue;
        for (int i = 0; i < 3; ++i) {
            // Integer division leaves uneven steps, so each stripe is one pixel larger than a
            // third. Across 20 rows the tops are 0, 6 and 13 and the height is 7: the first two
            // stripes overlap by one row, which the later one paints over, and the last ends
            // exactly at row 20. Across 32 columns the starts are 0, 10 and 21 with width 11.
            const QRect stripe = flag.Vertical ? QRect(area.left() + i * 32 / 3, area.top(), 32 / 3 + 1, area.height())
                                               : QRect(area.left(), area.top() + i * area.height() / 3, 32, area.height() / 3 + 1);
            painter.fillRect(stripe, QColor(flag.Stripes[i]));
        }
        return QIcon(pixmap);
    }
    // A null icon: the language button then shows its caption without a picture.
    return {};
}

} // namespace AppFormMenusDetail

// Puts the menu button in the ribbon's corner and fills its menu. FRibbon, FLogoff and FQuit must
// exist before the call. The add-ons come last, so their entries follow the fixed ones.
void TAppForm::BuildApplicationMenu()
{
    auto *button = new QToolButton;
    button->setObjectName(QStringLiteral("ApplicationButton"));
    button->setText(QStringLiteral("Tallric"));
    // InstantPopup opens the menu at the press itself; the button has no action of its own to run.
    button->setPopupMode(QToolButton::InstantPopup);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    FAppMenu = new QMenu(button);
    FAppMenu->setObjectName(QStringLiteral("ApplicationMenu"));
    button->setMenu(FAppMenu);
    FRibbon->setCornerWidget(button, Qt::TopLeftCorner);
    auto *printerSetup = new QAction(Translate(QStringLiteral("Setup printer")), this);
    printerSetup->setObjectName(QStringLiteral("PrinterSetup"));
    connect(printerSetup, &QAction::triggered, this, [this] { ShowPrinterSetup(); });
    auto *archive = new QAction(Translate(QStringLiteral("Archive data")), this);
    archive->setObjectName(QStringLiteral("ArchiveData"));
    connect(archive, &QAction::triggered, this, [this] { AskArchiveData(); });
    // Kept in the same list as the help actions, so HelpAction finds these two by their object
    // names as well.
    FHelpActions << printerSetup << archive;
    FAppMenu->addActions({printerSetup, archive});
    FAppMenu->addSeparator();
    FAppMenu->addActions({FLogoff, FQuit});
    FAddOnList = std::make_unique<TAddOnList>();
    const TDravikData *data = DravikData();
    // Without the program data the add-on list is still made, with an empty path, so that
    // UpdateMenu has a list to walk.
    FAddOnList->Install(data ? data->PluginPath : QString(), FAppMenu);
    UpdateMenu();
}

// Brings the add-on entries in line with FileAccess, so it has to run again whenever that changes.
// Before BuildApplicationMenu has made the list it does nothing, which allows an early call.
void TAppForm::UpdateMenu()
{
    if (!FAddOnList)
        return;
    for (QAction *entry : FAddOnList->MenuEntries())
        entry->setEnabled(FileAccess);
}

// Builds the scheme and language buttons. Each row is an action group, which is exclusive by
// default, so checking one button unchecks the others. The buttons carry their skin name or
// language index as data; SetColorScheme, ApplyShownColorScheme and SwitchLanguage read it to find
// the button to check.
void TAppForm::BuildAppearanceTab()
{
    using namespace AppFormMenusDetail;
    QWidget *appearance = FRibbon->Tab(QStringLiteral("Appearance"), Translate(QStringLiteral("Appearance")));
    QToolBar *schemes = FRibbon->AddBar(appearance, QStringLiteral("ColorScheme"), Translate(QStringLiteral("Color Scheme")));
    auto *schemeGroup = new QActionGroup(this);
    for (const TScheme &scheme : Schemes) {
        auto *button = new QAction(Translate(QLatin1String(scheme.Button)), this);
        button->setObjectName(QStringLiteral("Color") + QLatin1String(scheme.Button));
        button->setCheckable(true);
        button->setData(QLatin1String(scheme.Skin));
        schemeGroup->addAction(button);
        // The skin name is copied into the handler. `triggered` comes from a user's click and not
        // from setChecked, so the code may check buttons freely without starting a scheme change.
        connect(button, &QAction::triggered, this, [this, skin = QString::fromLatin1(scheme.Skin)] { SetColorScheme(skin); });
        schemes->addAction(button);
        FSchemeButtons << button;
    }
    // This marks the button without applying its palette; ApplyShownColorScheme does that later.
    FSchemeButtons.constFirst()->setChecked(true);   // "Blue", as designed

    QToolBar *languages = FRibbon->AddBar(appearance, QStringLiteral("Language"), Translate(QStringLiteral("Language")));
    languages->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    languages->setIconSize(QSize(32, 32));
    auto *languageGroup = new QActionGroup(this);
    const TFileDictionary &dictionary = TallricLanguageManager()->Dictionary();
    const QList<TDictionaryLanguage> list = dictionary.Languages();
    for (int i = 0; i < list.size(); ++i) {
        // The file lists whole languages only; each gets its button. Texts are Unicode here, so
        // every language's code page is supported.
        const TDictionaryLanguage &language = list.at(i);
        auto *button = new QAction(Translate(language.Name), this);
        button->setObjectName(QStringLiteral("Language_") + language.IsoCode);
        button->setCheckable(true);
        // The dictionary's own index and not the position in this list: SetLanguage and the
        // comparisons with Language() work with it, and the two numbers need not agree.
        button->setData(language.Index);
        button->setIcon(FlagIcon(language.IsoCode));
        button->setChecked(language.Index == dictionary.Language());
        languageGroup->addAction(button);
        connect(button, &QAction::triggered, this, [this, index = language.Index] { SwitchLanguage(index); });
        languages->addAction(button);
        FLanguageButtons << button;
    }
}

// Builds the help and link actions. Whether a link is enabled is settled here once, from the
// program data at this moment, while its handler asks for the data anew at each click and does
// nothing when there is none.
void TAppForm::BuildHelpTab()
{
    QWidget *help = FRibbon->Tab(QStringLiteral("Help"), Translate(QStringLiteral("Help")));
    QToolBar *helpBar = FRibbon->AddBar(help, QStringLiteral("HelpBar"), Translate(QStringLiteral("Help")));
    QToolBar *links = FRibbon->AddBar(help, QStringLiteral("Links"), Translate(QStringLiteral("Links")));
    const TDravikData *data = DravikData();
    // Makes one action, names it, connects it and records it in FHelpActions. The recording
    // matters: HelpAction searches that list, and UpdateHelpMenu depends on finding "Help" and
    // "MoreHelp" there.
    auto make = [this](const QString &name, const QString &caption, std::function<void()> run) {
        auto *action = new QAction(caption, this);
        action->setObjectName(name);
        connect(action, &QAction::triggered, this, std::move(run));
        FHelpActions << action;
        return action;
    };
    QAction *web = make(QStringLiteral("WebBrowse"), data ? data->WebPageTitle : QString(), [] {
        if (const TDravikData *d = DravikData())
            DesktopLinks::OpenWebAddress(QUrl(d->WebPage));
    });
    web->setEnabled(data && !data->WebPage.isEmpty());
    QAction *support = make(QStringLiteral("Support"), data ? data->SupportPageTitle : QString(), [] {
        if (const TDravikData *d = DravikData())
            DesktopLinks::OpenWebAddress(QUrl(d->SupportPage));
    });
    support->setEnabled(data && !data->SupportPage.isEmpty());
    QAction *mail = make(QStringLiteral("MailTo"), Translate(QStringLiteral("Mail")), [] {
        if (const TDravikData *d = DravikData())
            DesktopLinks::OpenWebAddress(QUrl(QStringLiteral("mailto:") + d->MailTo));
    });
    mail->setEnabled(data && !data->MailTo.isEmpty());
    QAction *helpFile = make(QStringLiteral("Help"), Translate(QStringLiteral("Tallric Help")), [] {
        if (const TDravikData *d = DravikData())
            DesktopLinks::OpenDocument(d->HelpFile);
    });
    helpFile->setShortcut(QKeySequence(Qt::Key_F1));
    helpFile->setEnabled(data && !data->HelpFile.isEmpty());
    // The form itself gets the action too, because a shortcut works only while its action belongs
    // to a widget. The help button may show "MoreHelp" instead, and F1 would then have no owner.
    addAction(helpFile);
    FManualsMenu = new QMenu(this);
    FManualsMenu->setObjectName(QStringLiteral("pmManuals"));
    FHelpButton = new QToolButton;
    FHelpButton->setObjectName(QStringLiteral("HelpButton"));
    FHelpButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The result is not kept: the action is reached through FHelpActions when UpdateHelpMenu makes
    // it the button's default.
    make(QStringLiteral("MoreHelp"), Translate(QStringLiteral("Tallric Help")), [this] {
        // Just below the help button, at its left edge.
        FManualsMenu->popup(FHelpButton->mapToGlobal(QPoint(0, FHelpButton->height())));
    });
    QAction *about = make(QStringLiteral("About"), Translate(QStringLiteral("About")), [this] {
        TAboutDlg dialog(this);
        dialog.exec();
    });
    helpBar->addWidget(FHelpButton);
    helpBar->addAction(about);
    links->addActions({web, support, mail});
    // Has to come last, since it needs the manuals menu, the help button and both help actions.
    UpdateHelpMenu();
}

// Finds an action by object name, null when there is none. Names are expected to be unique, as the
// first match wins.
QAction *TAppForm::HelpAction(const QString &name) const
{
    for (QAction *action : FHelpActions)
        if (action->objectName() == name)
            return action;
    return nullptr;
}

// The action that UpdateHelpMenu chose for the help button; null before the help tab is built.
QAction *TAppForm::HelpButtonAction() const
{
    return FHelpButton ? FHelpButton->defaultAction() : nullptr;
}

// Refills the manuals menu and chooses what the help button does: with no manuals it opens the
// help file directly, otherwise it drops down the list. May be called again when the manuals
// change, and does nothing before BuildHelpTab.
void TAppForm::UpdateHelpMenu()
{
    if (!FManualsMenu)
        return;
    FManualsMenu->clear();
    TallricManualsList()->FillMenu(FManualsMenu);
    // As default action it also gives the button its caption and enabled state, so an empty help
    // file name greys the button when there are no manuals.
    FHelpButton->setDefaultAction(HelpAction(TallricManualsList()->isEmpty() ? QStringLiteral("Help") : QStringLiteral("MoreHelp")));
}

// The pages in tab order. A tab without a panel or without a page is skipped, so positions in this
// list are not tab indices. Empty before the tabs exist.
QList<TTallricForm *> TAppForm::OpenPages() const
{
    QList<TTallricForm *> pages;
    for (int i = 0; FPageTabs && i < FPageTabs->count(); ++i)
        if (TTallricForm *page = TabPanel(i) ? TabPanel(i)->Page() : nullptr)
            pages << page;
    return pages;
}

// Tells the pages before and after the change: SkinChanging runs under the old palette,
// SkinChanged when the palette, FSkinName and the global skin name are all new. One list serves
// both rounds, so each page told of the start is also told of the end.
void TAppForm::SetColorScheme(const QString &skinName)
{
    const QList<TTallricForm *> pages = OpenPages();
    for (TTallricForm *page : pages)
        page->SkinChanging(skinName);
    FSkinName = skinName;
    qApp->setPalette(AppFormMenusDetail::SkinPalette(skinName));
    statusBar()->update();
    SetGlobalSkinName(skinName);
    // Needed when the call did not come from a click. A skin name without a button leaves the
    // present mark as it is.
    for (QAction *button : FSchemeButtons)
        if (button->data().toString() == skinName)
            button->setChecked(true);
    for (TTallricForm *page : pages)
        page->SkinChanged(skinName);
}

// Applies the checked scheme once; later calls do nothing. While there are no buttons the flag
// stays unset, so a call before the appearance tab is built does not use up the one run.
void TAppForm::ApplyShownColorScheme()
{
    if (FSchemeApplied || FSchemeButtons.isEmpty())
        return;
    // Set before the scheme is applied, so a call that arrives during SetColorScheme returns at
    // once.
    FSchemeApplied = true;
    for (QAction *button : FSchemeButtons)
        if (button->isChecked()) {
            SetColorScheme(button->data().toString());
            return;
        }
}

// Switches the dictionary, lets each page react, and then retranslates the window and the pages.
// If the dictionary or a page throws, the previous language, the cursor and the buttons are put
// back and the exception goes on to the caller; nothing has been retranslated or saved by then.
void TAppForm::SwitchLanguage(int languageIndex)
{
    TFileDictionary &dictionary = TallricLanguageManager()->Dictionary();
    const int previous = dictionary.Language();
    const QList<TTallricForm *> pages = OpenPages();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        dictionary.SetLanguage(languageIndex);
        for (TTallricForm *page : pages)
            page->LanguageChanged(languageIndex);
    } catch (...) {
        dictionary.SetLanguage(previous);
        QApplication::restoreOverrideCursor();
        // The click has already checked the new language's button, so the mark must be moved back
        // by hand.
        for (QAction *button : FLanguageButtons)
            button->setChecked(button->data().toInt() == previous);
        throw;
    }
    QApplication::restoreOverrideCursor();
    // Compared with what the dictionary holds now and not with the index asked for: choosing the
    // present language again skips the translation and the saving.
    if (dictionary.Language() != previous) {
        zrTranslateForm(this);
        TranslateExplorerBar();
        for (TTallricForm *page : pages)
            zrTranslateForm(page);
        TallricLanguageManager()->SaveLanguageSelect(dictionary.Language());
    }
    for (QAction *button : FLanguageButtons)
        button->setChecked(button->data().toInt() == dictionary.Language());
    // The tab captions come from their pages' names; a tab without a page keeps its caption.
    for (int i = 0; FPageTabs && i < FPageTabs->count(); ++i) {
        // A negative number stands for a tab without a page. A page whose data has no name takes
        // the caption of its form instead.
        const int pageID = TabPageID(i);
        if (pageID >= 0)
            if (TPageData *data = FPages->GetPage(pageID))
                FPageTabs->setTabText(i, Translate(data->Name().isEmpty() ? TallricForms::Caption(pageID) : data->Name()));
    }
}

// Makes the files in the archive folders of all days from `fromDate` to `toDate` read-only, both
// ends included, and returns how many files succeeded. Without program data or with an invalid
// date it returns 0 and touches nothing. A failure is logged and the run goes on with the next
// file or day.
int TAppForm::ArchiveData(QDate fromDate, QDate toDate)
{
    const TDravikData *data = DravikData();
    if (!data || !fromDate.isValid() || !toDate.isValid())
        return 0;
    // The dates may come in either order; without the swap a reversed range would end the loop
    // before its first day.
    if (toDate < fromDate)
        std::swap(fromDate, toDate);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    int marked = 0;
    for (QDate day = fromDate; day <= toDate; day = day.addDays(1)) {
        const QDir folder(data->GetArchiveFolder(day));
        if (!folder.exists())
            continue;
        // One handle serves all files of the day, so each of them is changed in the very folder
        // opened here, even if its path is renamed meanwhile. O_DIRECTORY refuses anything but a
        // folder.
        const int handle = ::open(QFile::encodeName(folder.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (handle < 0) {
            Logger()->Log(QStringLiteral("Can not read the archive folder %1").arg(folder.path()), ltWarning);
            continue;
        }
        // Links and special files are left alone: only the folder's own plain files are archived.
        for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks)) {
            const QString error = AppFormMenusDetail::MarkReadOnly(handle, name);
            if (error.isEmpty())
                ++marked;
            else
                Logger()->Log(QStringLiteral("Can not make %1 read-only: %2").arg(folder.filePath(name), error), ltWarning);
        }
        ::close(handle);
    }
    QApplication::restoreOverrideCursor();
    return marked;
}

// Offers today as both ends of the range, and archives only when the range is confirmed.
void TAppForm::AskArchiveData()
{
    QDate from = QDate::currentDate(), until = QDate::currentDate();
    if (GetDateRange(from, until))
        ArchiveData(from, until);
}

// Lets the user choose the program's printer. The dialog opens without program data too, but its
// choice is then not kept.
void TAppForm::ShowPrinterSetup()
{
    TDravikData *data = DravikData();
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("PrinterSetupDialog"));
    dialog.setWindowTitle(Translate(QStringLiteral("Setup printer")));
    auto *form = new QFormLayout(&dialog);
    auto *printers = new QComboBox;
    printers->setObjectName(QStringLiteral("Printers"));
    printers->addItem(Translate(QStringLiteral("Default printer")));
    printers->addItems(QPrinterInfo::availablePrinterNames());
    // Entry 0 is the default printer, so the list lies one above the stored number: AppPrinter 2
    // selects entry 3, and a negative number selects entry 0. Saving subtracts the one again,
    // which stores the default as -1. Both places must keep the same shift.
    printers->setCurrentIndex(data && data->AppPrinter >= 0 ? data->AppPrinter + 1 : 0);
    form->addRow(Translate(QStringLiteral("Printer:")), printers);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    if (dialog.exec() == QDialog::Accepted && data)
        data->SavePrinterSetup(printers->currentIndex() - 1);
}

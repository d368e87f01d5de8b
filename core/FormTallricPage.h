#pragma once
#include "core/PropertiesStore.h"
#include "core/TallricForm.h"

#include <functional>

class QDockWidget;
class QMainWindow;
class TFramePosValidityForFilters;

// A page whose layout is kept per user: its properties store is read once the page is built and
// written when the page is destroyed, in the user's layout folder under
// "<program>_<form>_<component>.ini".
class TFormTallricPage : public TTallricForm {
public:
    explicit TFormTallricPage(QWidget *owner = nullptr);
    ~TFormTallricPage() override;

    void AfterConstruction() override;
    virtual void SaveLayout();
    virtual void RestoreLayout();
    // "<program>_<form>_<component>", and that in the user's layout folder with ".ini".
    virtual QString GetFormLayoutIniFileNameTemplate(const QString &componentName) const;
    virtual QString GetFormLayoutIniFileName(const QString &componentName) const;

    // Its components: the form itself and whatever a descendant adds.
    TPropertiesStore FormStorage;
    static QString FormStorageName() { return QStringLiteral("FormStorage"); }

private:
    bool FLayoutSaved = false;
    void SaveStore();
};

// A page with dockable side panels: the main area and a filter panel docked right. The docking
// layout is kept beside the page's own layout, in a file that carries the layout version, so that
// a new version starts from the designed docking.
class TFormCustomWithSidePanels : public TFormTallricPage {
public:
    explicit TFormCustomWithSidePanels(QWidget *owner = nullptr);
    ~TFormCustomWithSidePanels() override;

    void AfterConstruction() override;
    virtual int GetDockManagerLayoutFileVersion() const { return 1; }
    virtual void SaveRestoreDockingManagerLayout(QMainWindow &docks, bool restore);

    QMainWindow *DockingManager() const { return FDockingManager; }
    QWidget *MainDockPanel() const { return FMainDockPanel; }
    QDockWidget *FilterPanel() const { return FFilterPanel; }
    // A further side panel around `frame`, docked right in a tab beside the filter panel.
    QDockWidget *AddSidePanel(const QString &objectName, const QString &title, QWidget *frame);
    // The station side panel: a station filter frame in the side panel "PosPanel" captioned with
    // the translation of `caption`, docked as AddSidePanel docks it (a page may dock it elsewhere).
    // A change of its ticks is written to the program-wide station filter, then `changed` runs
    // (the page refilters). Answers the frame; PosSidePanel is the panel.
    TFramePosValidityForFilters *AddPosSidePanel(std::function<void()> changed,
                                                 const QString &caption = QStringLiteral(" POS systems"));
    QDockWidget *PosSidePanel() const { return FPosSidePanel; }

private:
    QString DockLayoutFileName() const;
    QMainWindow *FDockingManager;
    QWidget *FMainDockPanel;
    QDockWidget *FFilterPanel;
    QDockWidget *FPosSidePanel = nullptr;
    int FDockVersion = 0;   // the version the layout was read with; 0 until then
};

#pragma once
#include "core/FormTallricDialog.h"
#include "till-config/ConfigPush.h"

#include <QString>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class TDmConfigData;
class TTillConfigWriter;

// The routing schemas with the active one marked: one at most; choosing a row marks it alone.
class TSchemaFrame : public QWidget {
public:
    explicit TSchemaFrame(TDmConfigData &data, QWidget *parent = nullptr);
    ~TSchemaFrame() override;

    void Open(const QString &configFolder);
    void SelectSchema();
    void SchemaTreeListClick();
    // Stores the marks that changed, as one change; true when any did. Raises an Exception with
    // the reason when they can not be written (nothing written, the schemas as they were).
    bool SaveData();
    bool CreateConfiguration(int schemaId);

    QTreeWidget *SchemaTreeList() const { return FTree; }
    TTillConfigWriter &Writer() const { return *FWriter; }
    const QString &ConfigPath() const { return FConfigPath; }

private:
    bool UpdateSchema();

    TDmConfigData &FData;
    QString FConfigPath;
    QTreeWidget *FTree;
    std::unique_ptr<TTillConfigWriter> FWriter;
};

// "Update configuration": marks the active schema and writes the tills' files from it.
class TPosUpdateDlg : public TFormTallricDialog {
public:
    TPosUpdateDlg(TDmConfigData &data, const QString &configFolder, QWidget *owner = nullptr);
    // Shows the dialog; on "Update" stores the mark and writes the files. True when they were written.
    bool Execute();
    // What "Update" does once the dialog is closed with it: writes the files, then shows their
    // push to the stations while it runs.
    bool RunUpdate();
    TSchemaFrame &Frame() const { return *FFrame; }

    int PushConnectTimeoutMs = 5000;

private:
    TSchemaFrame *FFrame;
};

// "Sending the configuration": each station's file with its address and how its push goes, while
// the push runs beside the window; closing it first cancels what is still under way.
class TConfigPushDlg : public TFormTallricDialog {
public:
    TConfigPushDlg(std::vector<TConfigPushTarget> targets, int connectTimeoutMs, QWidget *owner = nullptr);

    TConfigPush &Push() { return FPush; }
    QTreeWidget *ResultList() const { return FList; }
    QProgressBar *Progress() const { return FProgress; }
    QPushButton *CloseButton() const { return FClose; }

    void done(int result) override;

private:
    void ShowResult(int index);
    void ShowCount();

    TConfigPush FPush;
    QLabel *FCount;
    QProgressBar *FProgress;
    QTreeWidget *FList;
    QPushButton *FClose;
    bool FCloseWhenDone = false;
};

#pragma once
#include "keyboards/frmBase.h"

class QLineEdit;
class QPlainTextEdit;
class TDbImageGroupItem;

// "Edit group": the name and description of an image group.
class TFormEditGroup : public TFormBase {
public:
    TFormEditGroup(QWidget *owner, TPluginData &pluginData);

    TDbImageGroupItem &Group() const;

    QLineEdit *EditName = nullptr;
    QPlainTextEdit *EditDescription = nullptr;

protected:
    // A new group goes below the group with that ID when there is one, else to the top level.
    void DoBeforeNewItem(int id) override;
    std::unique_ptr<TDbItem> GetItemClass() const override;
    TDbItemList &GetItemList() const override;
    void LoadItem() override;
    // A group needs a name.
    bool CheckAllowToClose() override;
    QString ItemKind() const override { return QStringLiteral("group"); }
};

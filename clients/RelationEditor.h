#pragma once
#include "core/FormTallricDialog.h"

#include <QString>
#include <memory>

class QComboBox;
class QLineEdit;
class TTable;

// The "Relation" dialog: a client and a relation kind. A relation name that is not in the list
// becomes a new kind of Relations.DB when OK is pressed.
class TRelationEditor : public TFormTallricDialog {
public:
    explicit TRelationEditor(QWidget *owner = nullptr, const QString &clientsDatabase = QStringLiteral("KMData"));
    ~TRelationEditor() override;

    // Read after the dialog closed with OK.
    int ClientID = 0;
    int RelationID = 0;

    QLineEdit *ClientEdit() const { return FClient; }
    QComboBox *RelationBox() const { return FRelation; }
    // The client the seek chose; 0 clears the box.
    void SetClient(int clientId, const QString &name);
    void SeekClient();

    void accept() override;

private:
    void Fill();

    std::unique_ptr<TTable> FRelations;
    QLineEdit *FClient;
    QComboBox *FRelation;
};

// Shows the "Relation" dialog; true with both IDs when it closed with OK.
bool CreateRelations(QWidget *owner, int &clientId, int &relationId, const QString &clientsDatabase = QStringLiteral("KMData"));

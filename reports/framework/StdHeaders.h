#pragma once
#include "reports/framework/DimensionHeader.h"

// The dimensions over the master tables of the main database. Each reads its tables when made; a
// table that is missing or cannot be read raises Exception naming the file, and no header is made.

// Users by personnel group (USERGROUP.DBF, USERS.DBF); the chosen labels fill the caption.
class TUsersHeader : public TDimensionHeader {
public:
    static QString Name() { return QStringLiteral("USERS"); }
    static void GetValuesList(TLabeledValues &strings);
    static const TCellProperty *GetValueProperty(int id);
    const TDimensionClass &Class() const override;

    void OnCreate() override;
    QVariant GetSaleKeyValue(const TProduct &product, const TTicket &ticket, int refID) override;
    QVariant GetFinKeyValue(const TPayment &payment, const TTicket &ticket, int refID) override;
    QVariant GetCheckKeyValue(const TCheckRecord &checkInfo, int refID) override;
    QVariant GetPerconnelKeyValue(const TCheckRecord &checkInfo, int refID) override;
    QVariant GetCheckExKeyValue(const TCheckRecordEx &data, int refID) override;
};

// Restaurant tables by location (TBLOCATE.DBF, TABLES.DBF); split tables (12.5) are no items:
// their tickets key to the whole table.
class TTablesHeader : public TDimensionHeader {
public:
    static QString Name() { return QStringLiteral("TABLES"); }
    const TDimensionClass &Class() const override;

    void OnCreate() override;
    QVariant GetSaleKeyValue(const TProduct &product, const TTicket &ticket, int refID) override;
};

// Hotel rooms (ROOMS.DBF), all in the common group.
class TRoomsHeader : public TDimensionHeader {
public:
    static QString Name() { return QStringLiteral("ROOMS"); }
    const TDimensionClass &Class() const override;

    void OnCreate() override;
    QVariant GetSaleKeyValue(const TProduct &product, const TTicket &ticket, int refID) override;
};

// Representation cards by group (REP_GRP.DBF, REP_CARD.DBF); caption template "RepCardsTitle".
class TRepCardsHeader : public TDimensionHeader {
public:
    static QString Name() { return QStringLiteral("REP.CARDS"); }
    const TDimensionClass &Class() const override;

    void OnCreate() override;
    QVariant GetSaleKeyValue(const TProduct &product, const TTicket &ticket, int refID) override;
    QVariant GetFinKeyValue(const TPayment &payment, const TTicket &ticket, int refID) override;
};

// Staff cards by group (STAFFGRP.DBF, STAFFCRD.DBF; no common group); template "StaffCardsTitle".
class TStaffHeader : public TDimensionHeader {
public:
    static QString Name() { return QStringLiteral("STAFF CARDS"); }
    const TDimensionClass &Class() const override;

    void OnCreate() override;
    QVariant GetSaleKeyValue(const TProduct &product, const TTicket &ticket, int refID) override;
    QVariant GetFinKeyValue(const TPayment &payment, const TTicket &ticket, int refID) override;
};

// Payment methods by group (PAYGROUP.DBF, PAYMENTS.DBF); template "PaymentsTitle".
class TPaymentsHeader : public TDimensionHeader {
public:
    static QString Name() { return QStringLiteral("PAYMENTS"); }
    const TDimensionClass &Class() const override;

    void OnCreate() override;
    QVariant GetSaleKeyValue(const TProduct &product, const TTicket &ticket, int refID) override;
    QVariant GetFinKeyValue(const TPayment &payment, const TTicket &ticket, int refID) override;
    QVariant GetCheckKeyValue(const TCheckRecord &checkInfo, int refID) override;
};

// Ledger accounts under their group accounts (ACC_NR.DBF); template "AccountsTitle".
class TAccountsHeader : public TDimensionHeader {
public:
    static QString Name() { return QStringLiteral("ACCOUNTS"); }
    const TDimensionClass &Class() const override;

    void OnCreate() override;
    QVariant GetSaleKeyValue(const TProduct &product, const TTicket &ticket, int refID) override;
    QVariant GetFinKeyValue(const TPayment &payment, const TTicket &ticket, int refID) override;
    QVariant GetCheckKeyValue(const TCheckRecord &checkInfo, int refID) override;
};

// Registers the dimensions of this family under their numbers in the sales report's table.
void RegisterStandardDimensionClasses();

#pragma once
#include "foundation/qGridModel.h"

#include <QList>
#include <QString>

// The columns of the product grids, by number. The numbers are stable: Sales.ini's ProductView
// lists them and the saved grid layouts keep them.
enum TProductColumn : int {
    COL_PLU = 1, COL_ARTICLE, COL_DESCRIPT,
    COL_PRICE1, COL_PRICE2, COL_PRICE3, COL_PRICE4, COL_PRICE5, COL_PRICE6, COL_PRICE7, COL_PRICE8,
    COL_VAT = 12, COL_SALE_ACC, COL_VAT_ACC, COL_UPMARK, COL_UNITS,
    COL_VENDOR = 17, COL_PACK, COL_COST, COL_SUPART, COL_EAN,
    COL_QTY = 22, COL_RESERV, COL_ORDER, COL_BALANS, COL_CHANGED,
    COL_SELECOR1 = 27, COL_SELECOR2, COL_SELECOR3, COL_SELECOR4, COL_SELECOR5, COL_SELECOR6, COL_SELECOR7, COL_SELECOR8,
    COL_ENTR_VALIDFROM = 35, COL_ENTR_USEFROMDAY, COL_ENTR_FROMDATE, COL_ENTR_USEFROMTIME, COL_ENTR_FROMTIME,
    COL_ENTR_VALIDFOR = 40, COL_ENTR_FORVALUE, COL_ENTR_VALUEUNIT, COL_ENTR_USEUNTILDAY, COL_ENTR_UNTILDAY,
    COL_ENTR_USEUNTILTIME = 45, COL_ENTR_UNTILTIME, COL_ENTR_ENTRANCETYPE, COL_ENTR_PRINTTICKET,
    COL_ENTR_PRINTSEPARATLY, COL_ENTR_TICKETFORM = 50, COL_ENTR_USESELECTEDDAYS, COL_ENTR_SELECTEDDAYS,
    COL_ENTR_USESELECTEDINTERVAL, COL_ENTR_INTERVALFROM, COL_ENTR_INTERVALTO = 55,
    COL_ENTRRES_NAME1 = 56, COL_ENTRRES_NAME2, COL_ENTRRES_NAME3, COL_ENTRRES_NAME4, COL_ENTRRES_NAME5,
    COL_TOTAL_FIXEDCOST = 61, COL_RESETONFE, COL_RESETVALUE, COL_RESETUNITDESC,
    COL_SUBSCRIPT = 65, COL_SUBSTYPE, COL_SUBSCOUNT, COL_RECALC,
    // Three columns for each entrance resource 1 to 5.
    COL_ENTRANCE1 = 69, COL_TIMELIMIT1, COL_LIMITTYPE1, COL_ENTRANCE2, COL_TIMELIMIT2, COL_LIMITTYPE2,
    COL_ENTRANCE3, COL_TIMELIMIT3, COL_LIMITTYPE3, COL_ENTRANCE4, COL_TIMELIMIT4, COL_LIMITTYPE4,
    COL_ENTRANCE5, COL_TIMELIMIT5, COL_LIMITTYPE5,
    // Eight columns for each entrance resource 1 to 5.
    COL_TIMECONTR1 = 84, COL_TIMECONTRPLU1, COL_TIMECONTRPRICE1, COL_TIMECONTRFORVALUE1, COL_TIMECONTRFORUNIT1,
    COL_TIMECONTRDELAY1, COL_TIMECONTRAFTERVALUE1, COL_TIMECONTRAFTERUNIT1,
    COL_TIMECONTR2, COL_TIMECONTRPLU2, COL_TIMECONTRPRICE2, COL_TIMECONTRFORVALUE2, COL_TIMECONTRFORUNIT2,
    COL_TIMECONTRDELAY2, COL_TIMECONTRAFTERVALUE2, COL_TIMECONTRAFTERUNIT2,
    COL_TIMECONTR3, COL_TIMECONTRPLU3, COL_TIMECONTRPRICE3, COL_TIMECONTRFORVALUE3, COL_TIMECONTRFORUNIT3,
    COL_TIMECONTRDELAY3, COL_TIMECONTRAFTERVALUE3, COL_TIMECONTRAFTERUNIT3,
    COL_TIMECONTR4, COL_TIMECONTRPLU4, COL_TIMECONTRPRICE4, COL_TIMECONTRFORVALUE4, COL_TIMECONTRFORUNIT4,
    COL_TIMECONTRDELAY4, COL_TIMECONTRAFTERVALUE4, COL_TIMECONTRAFTERUNIT4,
    COL_TIMECONTR5, COL_TIMECONTRPLU5, COL_TIMECONTRPRICE5, COL_TIMECONTRFORVALUE5, COL_TIMECONTRFORUNIT5,
    COL_TIMECONTRDELAY5, COL_TIMECONTRAFTERVALUE5, COL_TIMECONTRAFTERUNIT5,
    COL_COUNT = 123,
};
static_assert(COL_TIMECONTRAFTERUNIT5 == COL_COUNT && COL_LIMITTYPE5 == 83);

// What a product grid column shows: its catalogue caption (before translation), its kind and its
// width in pixels.
struct TProductColumnDef {
    QString Caption;
    TqColumnKind Kind = TqColumnKind::Text;
    int Width = 70;
    int Decimals = 2;
};

// The catalogue entry of column 1 to COL_COUNT; an empty entry for any other number.
const TProductColumnDef &ProductColumnDef(int column);

// The caption the grids show: the price-level names for the prices, the selector titles of
// Sales.ini for the selectors, else the catalogue caption translated (a caption ending in a digit
// is translated without it and the digit put back). Empty for a column that is not shown (a free
// selector without a title, a number outside 1 to COL_COUNT).
QString ProductColumnCaption(int column);

// The grid column of a number: tag, caption and kind; a Tag of 0 when it is not shown.
TqColumn ProductGridColumn(int column);

// The column numbers of a ProductView value: words between "," and ";", a word that is not a
// number counts as 0 (and is dropped by the grid); an empty value gives every column in order.
QList<int> ParseProductView(const QString &productView);

// The side tables a column needs loaded before it is shown.
enum class TProductSideData { None, Supply, Barcodes, Stock, Entrance, EntranceResources };
TProductSideData ProductColumnSideData(int column);

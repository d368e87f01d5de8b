#pragma once
#include "tickets/TicketViews.h"

#include <QColor>
#include <QString>
#include <map>
#include <memory>

class QPainter;
class QRect;
class TReport;
struct TReportBand;
class TTicketListBox;

// Paints selected lines of the on-screen ticket.
constexpr QRgb COLOR_SELECTED = 0xFFB6CAEA;   // red 0xB6, green 0xCA, blue 0xEA
// A picture object with this tag shows the logo of the till (a per-till file beside the layout).
constexpr int LOGO_PICTURE_TAG = 111;

// Shows tickets on screen as the till prints them: holds the ticket view layout, gives its bands
// by tag to the ticket views and paints one display line at a time with the line's values.
class TTicketFormater : public TTicketBoxFormatter {
public:
    // Loads the layout and its logos; EReportError when the layout cannot be read.
    explicit TTicketFormater(const QString &layoutFile);
    ~TTicketFormater() override;
    TTicketFormater(const TTicketFormater &) = delete;
    TTicketFormater &operator=(const TTicketFormater &) = delete;

    TTicketViewBand *GetBand(int Tag) override;
    void SetCurrentLine(const TTicketBoxData *Line) override { BandData = Line; }
    // Measures the band with the current line's values (stretched texts) and takes its visibility.
    void BeforePrint(TTicketViewBand &Band) override;

    // Paints display line `index` of the list box into the rectangle.
    void DrawBand(const TTicketListBox &listBox, int index, QPainter &painter, const QRect &rect);

    QColor BkColor() const { return FBkColor; }
    int TicketWidth() const { return FTicketWidth; }
    TReport &Report() const { return *frxReport; }

private:
    void UpdateLogos();
    bool LookupValue(const QString &name, QVariant &value) const;
    const TReportBand *ReportBand(const TTicketViewBand &band) const;

    std::unique_ptr<TReport> frxReport;
    QString FLayoutFile;
    QColor FBkColor = Qt::white;
    int FTicketWidth = 0;
    const TTicketBoxData *BandData = nullptr;
    std::map<int, TTicketViewBand> FBands;   // by tag; the views keep pointers to them
};

// A ticket value as the report layer takes it: money as a number, anything else unchanged.
QVariant TicketReportValue(const QVariant &value);

// The value of a property of the views: a name beginning with "::" is one of the ticket, any
// other one of the line (as a product for product and quantity-set promotion lines, as a payment
// for payment lines). Money comes as a number; an unknown name gives an invalid value.
QVariant TicketViewValue(const TTicketBoxData &line, const QString &name);

/*
 * Answers questions about a template already read: a band's data level, a page's printable size,
 * and bands or objects by tag or name. Lookups walk the vectors in order, return the first match
 * or null, and give pointers that hold until those vectors change.
 */
#include "platform/report/ReportTemplate.h"

int DataLevel(TBandKind kind)
{
    switch (kind) {
    case TBandKind::MasterData: return 1;
    case TBandKind::DetailData: return 2;
    case TBandKind::SubdetailData: return 3;
    case TBandKind::Data4Level: return 4;
    case TBandKind::Data5Level: return 5;
    case TBandKind::Data6Level: return 6;
    default: return 0;
    }
}

QFont ReportTextFont(QFont font)
{
    // Text with any letter spacing is laid out without optional ligatures; this one adds a
    // millionth of a letter's width, nothing that shows.
    font.setLetterSpacing(QFont::PercentageSpacing, 100.0001);
    return font;
}

bool IsDataBand(TBandKind kind)
{
    // Relies on DataLevel giving 0 for bands that are not data bands.
    return DataLevel(kind) > 0;
}

double TReportPage::BodyWidth() const
{
    // 210 mm with margins of 10 leaves 190 mm, about 718 pixels.
    return (PaperWidth - LeftMargin - RightMargin) * PixelsPerMm;
}

double TReportPage::BodyHeight() const
{
    return (PaperHeight - TopMargin - BottomMargin) * PixelsPerMm;
}

const TReportBand *TReportTemplate::BandByTag(int tag) const
{
    if (Pages.empty())
        return nullptr;
    for (const TReportBand &band : Pages.front().Bands)
        if (band.Tag == tag)
            return &band;
    return nullptr;
}

const TReportBand *TReportTemplate::BandByName(const QString &name) const
{
    for (const TReportPage &page : Pages)
        for (const TReportBand &band : page.Bands)
            if (band.Name.compare(name, Qt::CaseInsensitive) == 0)
                return &band;
    return nullptr;
}

const TReportObject *TReportTemplate::ObjectByName(const QString &name) const
{
    // The cast only shares the search below, which changes nothing.
    return const_cast<TReportTemplate *>(this)->ObjectByName(name);
}

TReportObject *TReportTemplate::ObjectByName(const QString &name)
{
    // Names match regardless of case; with duplicates, the earliest page and band win.
    for (TReportPage &page : Pages)
        for (TReportBand &band : page.Bands)
            for (TReportObject &object : band.Objects)
                if (object.Name.compare(name, Qt::CaseInsensitive) == 0)
                    return &object;
    return nullptr;
}

#include "tickets/TicketFormater.h"

#include "foundation/SalesIniData.h"
#include "foundation/logging.h"
#include "platform/report/Report.h"
#include "tickets/TicketListBox.h"
#include "tickets/TicketModel.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <cmath>

namespace TicketFormaterImpl {

// The per-till file of a logo: "logo.bmp" is looked for as "logo0.bmp" (till number 0: the back
// office has no till number of its own).
QString PerTillFileName(const QString &fileName)
{
    const QFileInfo info(fileName);
    const QString suffix = info.suffix();
    const QString base = suffix.isEmpty() ? fileName : fileName.left(fileName.size() - suffix.size() - 1);
    return base + QStringLiteral("0") + (suffix.isEmpty() ? QString() : u'.' + suffix);
}

} // namespace TicketFormaterImpl

QVariant TicketReportValue(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<Money>())
        return value.value<Money>().ToDouble();
    return value;
}

QVariant TicketViewValue(const TTicketBoxData &line, const QString &name)
{
    if (name.startsWith(QLatin1String("::")))
        return line.Context ? TicketReportValue(TContextView(*line.Context).Value(QStringView(name).mid(2))) : QVariant();
    if (!line.Item)
        return {};
    TCustomTicketItem &item = *line.Item;
    if (item.IsProduct() || item.n_Code == N_CODE_QTY_SET_PROMO)
        return TicketReportValue(TProductView(item).Value(name));
    if (item.n_Code == N_CODE_PAYMENT)
        return TicketReportValue(TPaymentView(item).Value(name));
    return TicketReportValue(TItemView(item).Value(name));
}

TTicketFormater::TTicketFormater(const QString &layoutFile) : frxReport(std::make_unique<TReport>()), FLayoutFile(layoutFile)
{
    frxReport->LoadFromFile(layoutFile);
    UpdateLogos();
    frxReport->SetValueLookup([this](const QString &name, QVariant &value) { return LookupValue(name, value); });
    if (!frxReport->Template().Pages.empty()) {
        const TReportPage &page = frxReport->Template().Pages.front();
        if (page.Fill.isValid())
            FBkColor = page.Fill;
        FTicketWidth = int(std::lround(page.PaperWidth / 25.4 * 96));
    }
}

TTicketFormater::~TTicketFormater() = default;

void TTicketFormater::UpdateLogos()
{
    const QString folder = QFileInfo(FLayoutFile).absolutePath() + u'/';
    for (const TReportPage &page : frxReport->Template().Pages)
        for (const TReportBand &band : page.Bands)
            for (const TReportObject &object : band.Objects) {
                if (object.Kind != TObjectKind::Picture || object.FileLink.isEmpty())
                    continue;
                const QString name = QFileInfo(object.FileLink).fileName();
                QString file = folder + name;
                if (object.Tag == LOGO_PICTURE_TAG && QFileInfo::exists(folder + TicketFormaterImpl::PerTillFileName(name)))
                    file = folder + TicketFormaterImpl::PerTillFileName(name);
                if (!QFileInfo::exists(file))
                    continue;
                QImageReader reader(file);
                const QImage image = reader.read();
                if (image.isNull()) {
                    Logger()->LogError(QStringLiteral("Can not load picture file %1 for a report %2 picture object %3. Reason: %4")
                                           .arg(file, FLayoutFile, object.Name, reader.errorString()));
                    continue;
                }
                frxReport->SetPicture(object.Name, image);
            }
}

TTicketViewBand *TTicketFormater::GetBand(int Tag)
{
    const auto found = FBands.find(Tag);
    if (found != FBands.end())
        return &found->second;
    const TReportBand *band = frxReport->BandByTag(Tag);
    if (!band)
        return nullptr;
    return &FBands.emplace(Tag, TTicketViewBand{Tag, band->Height, band->Visible}).first->second;
}

const TReportBand *TTicketFormater::ReportBand(const TTicketViewBand &band) const
{
    return frxReport->BandByTag(band.Tag);
}

void TTicketFormater::BeforePrint(TTicketViewBand &Band)
{
    const TReportBand *band = ReportBand(Band);
    if (!band) {
        Band.Visible = false;
        return;
    }
    Band.Visible = band->Visible;
    Band.Height = frxReport->BandHeight(*band);
}

void TTicketFormater::DrawBand(const TTicketListBox &listBox, int index, QPainter &painter, const QRect &rect)
{
    const TTicketBoxData *line = listBox.GetData(index);
    painter.fillRect(rect, line && line->Selected ? QColor(COLOR_SELECTED) : FBkColor);
    if (!line || !line->Band)
        return;
    const TReportBand *band = ReportBand(*line->Band);
    if (!band)
        return;
    const TTicketBoxData *before = BandData;
    BandData = line;
    painter.save();
    painter.setClipRect(rect);
    frxReport->DrawBand(*band, painter, rect.topLeft());
    painter.restore();
    BandData = before;
}

bool TTicketFormater::LookupValue(const QString &name, QVariant &value) const
{
    value = BandData ? TicketViewValue(*BandData, name) : QVariant();
    if (!value.isValid()) {
        const ISalesIniData *settings = getIniData();
        const QString setting = settings ? settings->GetFormSectionValue(QFileInfo(FLayoutFile).fileName(), name) : QString();
        value = setting.isEmpty() ? QVariant(QString()) : QVariant(setting);
    }
    return true;
}

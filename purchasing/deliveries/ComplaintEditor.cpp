/*
 * Passes a delivery's lines to a plug-in library as plain C structures and writes the editable
 * values back into the line objects. ComplaintDelivery gathers the lines of one order,
 * ComplaintEditor() supplies the shared wrapper, and ShowComplaintEditor copies the lines out,
 * calls the library and copies the results in. TDelivery holds bare pointers, so the caller's own
 * lines change and must outlive it. A failed load stays recorded in the wrapper and is not tried
 * again until FreeComplaintEditor has dropped it.
 */
#include "purchasing/deliveries/ComplaintEditor.h"

#include "core/DravikData.h"
#include "core/PluginExports.h"
#include "foundation/logging.h"
#include "platform/os/PluginLibrary.h"
#include "plugin-api/TallricComplaintEditor.h"
#include "purchasing/deliveries/Delivery.h"

#include <QLibrary>
#include <cstring>
#include <vector>

namespace {

std::unique_ptr<TComplaintEditor> TheComplaintEditor;

void CopyText(char (&into)[TALLRIC_COMPLAINT_TEXT_SIZE], const QString &text)
{
    QByteArray bytes = text.toUtf8();
    // Never cut inside a character.
    int size = std::min<int>(int(bytes.size()), TALLRIC_COMPLAINT_TEXT_SIZE - 1);
    // A byte of the form 10xxxxxx continues a character. If the limit falls between the two bytes
    // of "ö" (C3 B6), bytes[size] is B6, so size steps back once and the whole letter is dropped.
    while (size > 0 && size < bytes.size() && (uchar(bytes[size]) & 0xC0) == 0x80)
        --size;
    std::memcpy(into, bytes.constData(), size_t(size));
    into[size] = '\0';
}

QString LineText(char (&text)[TALLRIC_COMPLAINT_TEXT_SIZE])
{
    // The library may have filled the buffer to its last byte; ending it here keeps strlen inside
    // the array.
    text[TALLRIC_COMPLAINT_TEXT_SIZE - 1] = '\0';
    return QString::fromUtf8(text, qsizetype(std::strlen(text)));
}

} // namespace

TComplaintEditor::TComplaintEditor(const QString &fileName, const QString &pluginPath)
{
    if (fileName.isEmpty()) {
        FReason = QStringLiteral("no complaint editor is registered");
        return;
    }
    QString error;
    const QString path = PluginLibrary::CheckedFile(pluginPath, fileName, error);
    // A library the process has loaded already is used as it is and left loaded at the end.
    FLoadedBefore = !path.isEmpty() && PluginLibrary::IsLoaded(path);
    std::unique_ptr<QLibrary> module = path.isEmpty() ? nullptr : std::make_unique<QLibrary>(path);
    if (module && !module->load()) {
        // The message belongs to the QLibrary object, so it is taken before the object goes.
        error = module->errorString();
        module.reset();
    }
    if (!module) {
        FReason = error;
        Logger()->Log(QStringLiteral("The complaint editor is not loaded: %1").arg(error), ltWarning);
        return;
    }
    auto function = module->resolve("ChangeComplaint");
    if (!function) {
        FReason = QStringLiteral("%1 does not export \"ChangeComplaint\"").arg(module->fileName());
        Logger()->Log(QStringLiteral("The complaint editor is not loaded: %1").arg(FReason), ltWarning);
        // QLibrary's destructor does not unload, so a library loaded here has to be released
        // explicitly.
        if (!FLoadedBefore)
            module->unload();
        return;
    }
    FModuleHandle = std::move(module);
    FChangeComplaintFunc = function;
}

TComplaintEditor::~TComplaintEditor()
{
    FChangeComplaintFunc = nullptr;
    if (FModuleHandle && !FLoadedBefore)
        FModuleHandle->unload();
}

void TComplaintEditor::ShowComplaintEditor(TDelivery &delivery, int selectededItemID)
{
    if (!FChangeComplaintFunc)
        return;
    // The texts the structure points at live until the call returns.
    std::vector<QByteArray> texts;
    // Keeps the UTF-8 bytes alive in `texts` and returns a pointer to them for the structure.
    const auto keep = [&texts](const QString &text) {
        texts.push_back(text.toUtf8());
        return texts.back().constData();
    };
    // Three texts per line and the delivery's order number: two lines reserve 7 entries.
    texts.reserve(size_t(delivery.Count()) * 3 + 1);
    std::vector<TallricComplaintLine> lines(size_t(delivery.Count()));
    for (int i = 0; i < delivery.Count(); ++i) {
        const TDeliveryItem &item = *delivery.Items(i);
        TallricComplaintLine &line = lines[size_t(i)];
        line = TallricComplaintLine{};
        line.PLU = item.PLU;
        line.Name = keep(item.Name);
        line.UnitID = item.UnitID;
        line.UnitName = keep(item.UnitName);
        line.OrderNr = keep(item.OrderNr);
        line.OrderID = item.OrderID;
        line.OrdDetlId = item.OrdDetlId;
        line.DeliveryID = item.DeliveryID;
        line.PackageID = item.PackageID();
        line.OrderedItems = item.OrderedItems;
        line.IsReturn = item.IsReturn ? 1 : 0;
        line.Received = item.Received;
        line.ReseivedItems = item.ReseivedItems;
        line.Accepted = item.Accepted;
        line.ToReturn = item.ToReturn;
        line.Damaged = item.Damaged;
        CopyText(line.ReturnReason, item.ReturnReason);
        CopyText(line.DamageReason, item.DamageReason);
    }
    TallricComplaintDelivery passed{};
    // The sizes and the version tell the library which structure layout it is being given.
    passed.StructSize = int32_t(sizeof(TallricComplaintDelivery));
    passed.LineSize = int32_t(sizeof(TallricComplaintLine));
    passed.ApiVersion = TALLRIC_COMPLAINT_EDITOR_API_VERSION;
    passed.DeliveryID = delivery.DeliveryID();
    passed.VendorId = delivery.VendorId();
    const QDate date = delivery.DeliveryDate().date();
    // The date travels as one number: 5 March 2024 becomes 20240000 + 300 + 5 = 20240305, and an
    // invalid date becomes 0.
    passed.DeliveryDate = date.isValid() ? date.year() * 10000 + date.month() * 100 + date.day() : 0;
    passed.OrderNr = keep(delivery.OrderNr());
    passed.OrderID = delivery.OrderID();
    passed.Count = int32_t(lines.size());
    passed.Lines = lines.data();
    // The pointer is stored without its signature; the cast must match the function type declared
    // in the plug-in header.
    reinterpret_cast<TallricChangeComplaintFunc>(FChangeComplaintFunc)(&passed, selectededItemID);
    // Entry i still belongs to item i because the loop reads the local `lines`, not the pointer or
    // count in `passed`. Quantities, the return flag and the two reasons come back; changes the
    // library makes to IDs, names or the package are ignored.
    for (int i = 0; i < delivery.Count(); ++i) {
        TDeliveryItem &item = *delivery.Items(i);
        TallricComplaintLine &line = lines[size_t(i)];
        item.IsReturn = line.IsReturn != 0;
        item.Received = line.Received;
        item.ReseivedItems = line.ReseivedItems;
        item.Accepted = line.Accepted;
        item.ToReturn = line.ToReturn;
        item.Damaged = line.Damaged;
        item.ReturnReason = LineText(line.ReturnReason);
        item.DamageReason = LineText(line.DamageReason);
    }
}

// With a focused line of order 7, lines of orders 7, 0 and 7 yield the first and third.
std::unique_ptr<TDelivery> ComplaintDelivery(int vendorId, const QDate &date, const std::vector<std::unique_ptr<TDeliveryItem>> &lines,
                                             const TDeliveryItem &focused)
{
    auto delivery = std::make_unique<TDelivery>(focused.DeliveryID, vendorId, QDateTime(date, QTime(0, 0)), focused.OrderNr, focused.OrderID);
    for (const auto &line : lines)
        if (line->OrderID == focused.OrderID)
            delivery->Add(line.get());
    return delivery;
}

TComplaintEditor &ComplaintEditor()
{
    // DravikData() may be null, and the plug-in path is then empty.
    if (!TheComplaintEditor) {
        const TDravikData *data = DravikData();
        TheComplaintEditor = std::make_unique<TComplaintEditor>(PluginExports::ComplaintsEditor(), data ? data->PluginPath : QString());
    }
    return *TheComplaintEditor;
}

// References obtained from ComplaintEditor() are invalid afterwards; another call to it would load
// the library again.
void FreeComplaintEditor()
{
    TheComplaintEditor.reset();
}

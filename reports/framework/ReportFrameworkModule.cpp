#include "reports/framework/ReportFrameworkModule.h"

#include "core/MessageBoxes.h"
#include "core/ModuleRegistry.h"
#include "core/Services.h"
#include "platform/os/Exception.h"
#include "reports/framework/ReportEngine.h"
#include "reports/framework/StdHeaders.h"

namespace {

// The document engine for the libraries linked before the report framework.
class TEngineDocumentPrint final : public IDocumentPrint {
public:
    void PreviewDocument(const QString &templateFile, const IPublishedObject &data, QWidget *parent) override
    {
        TReportEngine engine(templateFile, &data);
        engine.SetOnError([](TReportEngine &, const Exception &error) {
            MessageBoxes::ShowError(error.Message(), MessageBoxes::OkButton);
        });
        engine.Preview(parent);
    }
};

} // namespace

void RegisterReportFrameworkModule()
{
    ModuleRegistry::RegisterModule(QStringLiteral("ReportFramework"));
    RegisterStandardDimensionClasses();
    Services().DocumentPrint.Provide(std::make_shared<TEngineDocumentPrint>());
}

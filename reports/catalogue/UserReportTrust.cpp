/*
 * Adapts the static report trust operations to the interface the core calls through its service
 * registry. Changing or deleting a user hands a failure back as text; an exception from
 * SaveNewUser goes on to the caller.
 */
#include "reports/catalogue/UserReportTrust.h"

#include "core/Services.h"
#include "platform/os/Exception.h"
#include "reports/catalogue/ReportClasses.h"

namespace UserReportTrustDetail {

class TUserReportTrust final : public IReportTrust {
public:
    QString SaveNewUser(int groupID, int userID, const QString &dataFolder) override
    {
        return TReportTrustList::SaveNewUser(groupID, userID, dataFolder);
    }
    QString ChangeUser(int userID, int groupID, const QString &dataFolder) override
    {
        try {
            return TReportTrustList::ChangeUser(userID, groupID, dataFolder);
        } catch (const Exception &error) {
            return error.Message();
        }
    }
    QString DeleteUser(int userID, const QString &dataFolder) override
    {
        // The list's own delete gives no result that is used here, so an empty string reports
        // success and the exception's message reports failure.
        try {
            TReportTrustList::DeleteUser(userID, dataFolder);
            return QString();
        } catch (const Exception &error) {
            return error.Message();
        }
    }
};

} // namespace UserReportTrustDetail

void ProvideUserReportTrust()
{
    Services().ReportTrust.Provide(std::make_shared<UserReportTrustDetail::TUserReportTrust>());
}

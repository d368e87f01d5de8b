// A page library for the tests, built like a shop's own: against plugin-api/TallricPlugin.h and
// the program's page base, calling back into the program that loads it. It offers its page in
// group 7 and three siblings, of which it exports only the first two: sibling 1 stands for
// command 5, sibling 2 for command 2. Built a second time without "GetPageClass".
#include "core/TallricForm.h"
#include "plugin-api/TallricPlugin.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace TallricPluginApi;

namespace SamplePlugin {

// Shows what the program answered when the page was made.
class TSamplePage : public TTallricForm {
public:
    explicit TSamplePage(QWidget *owner, const char *kind)
        : TTallricForm(owner)
    {
        setObjectName(QString::fromLatin1(kind));
        auto *layout = new QVBoxLayout(this);
        char *user = ExtGetUserName(0);
        Show(layout, "User", QString::fromUtf8(user));
        TallricFreeText(user);
        int32_t bits[64];
        const int32_t count = ExtGetValidityBits("TProductValidity", 42, bits, 64);
        QStringList set;
        for (int32_t i = 0; i < count && i < 64; ++i)
            set << QString::number(bits[i]);
        Show(layout, "Validity", QStringLiteral("%1:%2").arg(count).arg(set.join(u',')));
        Show(layout, "Price", QString::number(ExtProductProductPrice(42, 2)));
    }

private:
    void Show(QVBoxLayout *layout, const char *name, const QString &text)
    {
        auto *label = new QLabel(text, this);
        label->setObjectName(QString::fromLatin1(name));
        layout->addWidget(label);
    }
};

void *MakeMain(void *owner) { return new TSamplePage(static_cast<QWidget *>(owner), "Main"); }
void *MakeFirst(void *owner) { return new TSamplePage(static_cast<QWidget *>(owner), "First"); }
void *MakeSecond(void *owner) { return new TSamplePage(static_cast<QWidget *>(owner), "Second"); }

} // namespace SamplePlugin

extern "C" {

__attribute__((visibility("default"))) void TallricPlugIn(void *, void *, TExtPageDef *page)
{
    page->GroupIndex = 7;
    page->ItemIndex = 3;
    page->Title = "Sample page";
}

#ifndef SAMPLE_WITHOUT_PAGE_CLASS
__attribute__((visibility("default"))) TallricCreatePage GetPageClass(void) { return SamplePlugin::MakeMain; }
#endif

__attribute__((visibility("default"))) int32_t SiblingMenuCount(void) { return 3; }

__attribute__((visibility("default"))) void TallricPlugIn_1(void *, void *, TExtPageDef *page) { page->Title = "Sample sibling"; }
__attribute__((visibility("default"))) int32_t TallricPlugInCmd_1(void) { return 5; }
__attribute__((visibility("default"))) TallricCreatePage GetPageClass_1(void) { return SamplePlugin::MakeFirst; }

__attribute__((visibility("default"))) void TallricPlugIn_2(void *, void *, TExtPageDef *page) { page->Title = "Sample editing"; }
__attribute__((visibility("default"))) int32_t TallricPlugInCmd_2(void) { return 2; }
__attribute__((visibility("default"))) TallricCreatePage GetPageClass_2(void) { return SamplePlugin::MakeSecond; }

}

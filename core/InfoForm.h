#pragma once
#include "core/TallricForm.h"

class QLabel;

// The front page (page 0, "About"): the product's picture with its version, copyright and the
// support addresses. Made without an owner before the data module exists it is the start-up
// splash: borderless, centred on the monitor of switch "Screen".
class TInfoForm : public TTallricForm {
public:
    explicit TInfoForm(QWidget *owner = nullptr, const QStringList &arguments = {});

    bool CanNavigate(int direction) const override;
    // The version label is the page's own text: it follows the language.
    void LanguageChanged(int languageIndex) override;
    bool IsSplash() const { return FSplash; }
    // The monitor of switch "Screen" in `arguments` (-1 when absent or not a whole number), as
    // the splash publishes it in the environment variable "TallricMonitor".
    static int ScreenSwitch(const QStringList &arguments);

    QLabel *VersionLabel = nullptr, *CopyrightLabel = nullptr;
    // The address labels; a click opens their text.
    QLabel *WebSiteLabel = nullptr, *MailLabel = nullptr, *SalesMailLabel = nullptr, *PhoneLabel = nullptr;
    QWidget *Background() const { return FBackground; }
    // As a click on an address label.
    static void LabelWebSiteClick(const QLabel *label);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *FBackground = nullptr;
    bool FSplash = false;
};

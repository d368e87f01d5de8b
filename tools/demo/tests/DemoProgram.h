#pragma once
#include <QString>
#include <memory>

class TAppForm;
class TDravikData;

// The program as it starts on a demo installation, for a helper process that drives it: the data
// module made from the switches of station 1 and the main window started (the log-on included) and
// shown at 1280 x 800. The modules are registered and started by the caller first.
class TDemoProgram {
public:
    explicit TDemoProgram(const QString &installation);
    ~TDemoProgram();
    TDemoProgram(const TDemoProgram &) = delete;
    TDemoProgram &operator=(const TDemoProgram &) = delete;

    TDravikData &Data() const { return *FData; }
    TAppForm &Form() const { return *FForm; }

private:
    std::unique_ptr<TDravikData> FData;
    std::unique_ptr<TAppForm> FForm;
};

#pragma once
#include <QMainWindow>
#include <memory>

class QTimer;
class TTallricPages;

// The main window. It checks the working time every 10 seconds and closes when it is over; a
// second copy of the program can ask it to come forward.
class TAppForm : public QMainWindow {
public:
    explicit TAppForm(QWidget *parent = nullptr);
    ~TAppForm() override;

    // Brings the window forward (restored when minimised), for a second copy that gives way.
    void ActivateApplication();
    // The working-time check; tests shorten it. 10000 ms in the program.
    static int WorkTimeInterval;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void CheckWorkTime();
    QTimer *FWorkTimer;
    std::unique_ptr<TTallricPages> FPages;   // the page dispatcher, for as long as the window lives
};

// The main window while it exists, else null.
TAppForm *AppForm();
// True when the program only exports the navigation bar's default layout ("GetOutlookBar").
extern bool TakeBar;

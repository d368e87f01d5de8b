#pragma once
#include "core/TallricForm.h"

#include <QStringList>

// A page that records the page commands it receives.
class TRecordingPage : public TTallricForm {
public:
    using TTallricForm::TTallricForm;
    QStringList Calls;
    void Add() override { Calls << "Add"; }
    void Change() override { Calls << "Change"; }
    void Delete() override { Calls << "Delete"; }
    void Navigate(int direction) override { Calls << QStringLiteral("Navigate%1").arg(direction); }
    void Seek() override { Calls << "Seek"; }
    void Preview() override { Calls << "Preview"; }
    void Print() override { Calls << "Print"; }
};

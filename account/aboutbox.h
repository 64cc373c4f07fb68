#pragma once

#include "common/form.h"
#include "forms/aboutwindowcontrols.h"

namespace account {

// The About box ("About Quizmint").
class AboutBox final {
public:
    common::Form& form() { return m_controls.form(); }

    void close();

private:
    forms::AboutWindowControls m_controls;
};

} // namespace account

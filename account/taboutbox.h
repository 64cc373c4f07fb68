#pragma once

#include "common/form.h"

namespace account {

// The About box ("About Quizmint").
class TAboutBox final {
public:
    // Builds the designed controls.
    TAboutBox();

    common::Form& form() { return m_form; }

    void OKButtonClick();

private:
    common::Form m_form;
};

} // namespace account

#pragma once

#include "common/form.h"

namespace account {

// The About box ("About Quizmint").
class AboutBox final {
public:
    // Builds the designed controls.
    AboutBox();

    common::Form& form() { return m_form; }

    void close();

private:
    common::Form m_form;
};

} // namespace account

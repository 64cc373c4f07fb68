#pragma once

#include "common/dialogs.h"

namespace view {

// The system shell's "open" action: the desktop's web browser or mail program.
class QtShell final : public common::Shell {
public:
    void open(std::string_view address) override;
};

} // namespace view

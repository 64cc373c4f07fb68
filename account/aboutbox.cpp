/*
 * Closes the About box through the form its controls hold.
 */
#include "aboutbox.h"

namespace account {

void AboutBox::close()
{
    m_controls.form().close();
}

} // namespace account

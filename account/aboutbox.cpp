#include "aboutbox.h"

namespace account {

AboutBox::AboutBox() : m_form("AboutBox")
{
    m_form.self().setCaption("About Quizmint");
    m_form.self().setVisible(false);
    m_form.add("Panel1");
    m_form.add("ProgramIcon");
    m_form.add("ProductName").setCaption("Quizmint");
    m_form.add("Version").setCaption("Version 1.00.00.00");
    m_form.add("Copyright").setCaption("Copyright (c) 2026 Quizmint");
    m_form.add("Comments").setCaption("All rights reserved.");
    m_form.add("OKButton").setCaption("OK");
}

void AboutBox::close()
{
    m_form.close();
}

} // namespace account
